#pragma once

#include "data/money.h"

#include <QSaveFile>
#include <QString>
#include <QStringList>

// Cells of an RFC 4180 CSV file. Text cells are always quoted with inner
// quotes doubled (CR and LF stay inside the quotes); a text that a
// spreadsheet would run as a formula (starting with =, +, -, @, TAB or CR)
// gets a leading apostrophe. Numbers are written bare so they stay numbers.
namespace Csv {
QString text(const QString& value);
QString number(qint64 value);
QString number(double value, int decimals);
// Hundredths as a plain decimal number: 1234 -> "12.34", -5 -> "-0.05".
QString money(Money cents);
// One line of already encoded cells, ended by CRLF.
QString row(const QStringList& cells);
// Every value as a text cell (header lines).
QStringList texts(const QStringList& values);
}

// Streams a CSV file through QSaveFile: nothing replaces the target until
// commit() succeeds, and a failed write is reported, never taken as saved.
class CsvWriter
{
public:
    explicit CsvWriter(const QString& path);

    bool open();
    // Cells already encoded with Csv::text / Csv::number / Csv::money.
    void writeRow(const QStringList& cells);
    // A row of text cells (header lines).
    void writeTextRow(const QStringList& values);
    bool commit();
    void cancel();

    QString lastError() const { return m_error; }

private:
    QSaveFile m_file;
    QString m_error;
    bool m_failed = false;
};
