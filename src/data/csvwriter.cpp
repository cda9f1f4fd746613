/*
 * Encodes values as CSV cells and streams the joined rows into a save file. A caller opens the
 * writer, writes rows and ends with commit() or cancel(). The first failed open or write sets a
 * flag that turns later rows into no-ops and makes commit() return false, so checking the result
 * of commit() is enough.
 */
#include "data/csvwriter.h"

#include "data/diskroom.h"

#include <QStringConverter>

namespace Csv {

QString text(const QString& value)
{
    QString cell = value;
    if (!cell.isEmpty()) {
        const QChar first = cell.at(0);
        // The text =1+1 becomes '=1+1 inside its quotes. A negative number passed as text gets the
        // apostrophe too, so amounts go through number() or money().
        if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r')
            cell.prepend(u'\'');
    }
    cell.replace(u'"', QStringLiteral("\"\""));
    return u'"' + cell + u'"';
}

QString number(qint64 value)
{
    return QString::number(value);
}

QString number(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

QString money(Money cents)
{
    // Built from the integer so no amount passes through a double.
    const bool negative = cents < 0;
    // Subtracting as unsigned also works for the lowest negative amount, whose plain negation
    // would overflow.
    const quint64 magnitude = negative ? quint64(0) - quint64(cents) : quint64(cents);
    const QString fraction = QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
    // The sign is added separately because -5 cents has 0 whole units, which would print without a
    // minus.
    return (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100) + u'.' + fraction;
}

QString row(const QStringList& cells)
{
    return cells.join(u',') + QStringLiteral("\r\n");
}

QStringList texts(const QStringList& values)
{
    QStringList cells;
    cells.reserve(values.size());
    for (const QString& value : values)
        cells.append(text(value));
    return cells;
}

} // namespace Csv

CsvWriter::CsvWriter(const QString& path) : m_file(path) {}

bool CsvWriter::open()
{
    if (!m_file.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("Cannot write %1: %2").arg(m_file.fileName(), m_file.errorString());
        m_failed = true;
        return false;
    }
    return true;
}

void CsvWriter::writeRow(const QStringList& cells)
{
    if (m_failed)
        return;
    const QByteArray bytes = Csv::row(cells).toUtf8();
    if (m_file.write(bytes) != bytes.size()) {
        m_error = DiskRoom::writeFailure(m_file.fileName(), m_file.errorString());
        m_failed = true;
    }
}

void CsvWriter::writeTextRow(const QStringList& values)
{
    writeRow(Csv::texts(values));
}

bool CsvWriter::commit()
{
    if (m_failed) {
        // After cancelWriting(), commit() discards the temporary file and leaves the target
        // untouched.
        m_file.cancelWriting();
        m_file.commit();
        return false;
    }
    // The rows still in the write buffer meet a full disk only here, and
    // commit() would put the short file in place all the same.
    if (!DiskRoom::flushed(m_file)) {
        m_error = DiskRoom::writeFailure(m_file.fileName(), m_file.errorString());
        m_failed = true;
        cancel();
        return false;
    }
    if (!m_file.commit()) {
        m_error = QStringLiteral("Cannot save %1: %2").arg(m_file.fileName(), m_file.errorString());
        return false;
    }
    return true;
}

void CsvWriter::cancel()
{
    m_file.cancelWriting();
    m_file.commit();
}
