#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// Stamps are stored in UTC as "yyyy-MM-dd HH:mm:ss" (CURRENT_TIMESTAMP's
// form), so a range of them compares as plain text and an index on the
// column serves the read.
struct StampRange
{
    QString start; // inclusive
    QString end;   // exclusive
};

// The local calendar days from..to (both inclusive) as the half-open UTC
// range of stamp texts. Copes with zones whose clocks skip midnight.
StampRange localDaysAsUtc(const QDate& from, const QDate& to);

// A moment as the stored UTC stamp text.
QString utcStampText(const QDateTime& moment);

// A stored stamp read as a UTC moment (invalid when the text is not one);
// show it with toLocalTime().
QDateTime parseUtcStamp(const QString& text);
