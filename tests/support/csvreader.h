/*
 * Splits CSV text into rows of fields in one pass, character by character, with a flag telling
 * whether the position is inside quotes.
 */
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A plain RFC 4180 reader for checking what the exports wrote: quoted
// fields with doubled quotes, CR/LF inside quotes, CRLF or LF between rows.
inline QList<QStringList> readCsv(const QString& text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    // Tells an empty quoted field from no field at all, which matters only when the text ends
    // without a line break.
    bool fieldStarted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == u'"') {
            quoted = true;
            fieldStarted = true;
        } else if (c == u',') {
            row.append(field);
            field.clear();
            fieldStarted = false;
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            row.append(field);
            rows.append(row);
            row.clear();
            field.clear();
            fieldStarted = false;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    // A last row without a line break is kept: `a,` gives two fields, the second empty. Text
    // ending in a line break adds no further row.
    if (fieldStarted || !row.isEmpty()) {
        row.append(field);
        rows.append(row);
    }
    return rows;
}
