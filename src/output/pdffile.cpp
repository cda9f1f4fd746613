#include "output/pdffile.h"

#include "data/diskroom.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>

#include <atomic>
#include <filesystem>
#include <system_error>

namespace {

// Skips PDF white space from `at`.
qsizetype skipSpace(const QByteArray& pdf, qsizetype at)
{
    while (at < pdf.size() && (pdf.at(at) == ' ' || pdf.at(at) == '\r' || pdf.at(at) == '\n' || pdf.at(at) == '\t'))
        ++at;
    return at;
}

// Reads an unsigned decimal number at `at`; -1 when there is none.
qint64 readNumber(const QByteArray& pdf, qsizetype& at)
{
    const qsizetype start = at;
    qint64 value = 0;
    while (at < pdf.size() && pdf.at(at) >= '0' && pdf.at(at) <= '9' && at - start < 18)
        value = value * 10 + (pdf.at(at++) - '0');
    return at > start ? value : -1;
}

QString cutShortText(const QString& path, bool diskFull)
{
    if (diskFull)
        return QStringLiteral("%1 was cut short: the disk is full.").arg(path);
    return QStringLiteral("%1 was cut short.").arg(path);
}

// A file its owner made read-only: writing it in place would have failed,
// so the rename must not replace it either (whoever runs the program).
bool isReadOnlyFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && (!info.isWritable() || !info.permissions().testFlag(QFileDevice::WriteOwner));
}

} // namespace

namespace PdfFile {

QString partialPath(const QString& target)
{
    return target + QStringLiteral(".partial");
}

Partial::Partial(const QString& target) : lock_(partialPath(target) + QStringLiteral(".lock"))
{
    // A lock is stale only when its writer is gone, however long a large
    // file takes to write.
    lock_.setStaleLockTime(0);
    static std::atomic<int> serial{0};
    if (lock_.tryLock(0))
        path_ = partialPath(target);
    else
        path_ = QStringLiteral("%1.%2-%3.partial")
                    .arg(target, QString::number(QCoreApplication::applicationPid()), QString::number(++serial));
    QFile::remove(path_);
}

Partial::~Partial()
{
    QFile::remove(path_); // gone already when it was put in place
}

bool isWhole(const QByteArray& pdf)
{
    if (!pdf.startsWith("%PDF-"))
        return false;
    // The trailer: "startxref", the table's offset, "%%EOF" and at most a
    // line end after it.
    const qsizetype eof = pdf.lastIndexOf("%%EOF");
    if (eof < 0 || skipSpace(pdf, eof + 5) != pdf.size())
        return false;
    const qsizetype start = pdf.lastIndexOf("startxref", eof);
    if (start < 0)
        return false;
    qsizetype at = skipSpace(pdf, start + 9);
    const qint64 table = readNumber(pdf, at);
    if (table < 0 || table >= start || skipSpace(pdf, at) != eof)
        return false;
    if (pdf.mid(table, 4) != "xref")
        return false;
    at = table + 4;
    // One or more sections "first count", each of `count` 20-byte entries.
    bool anySection = false;
    for (;;) {
        at = skipSpace(pdf, at);
        if (pdf.mid(at, 7) == "trailer")
            return anySection;
        const qint64 first = readNumber(pdf, at);
        at = skipSpace(pdf, at);
        const qint64 count = readNumber(pdf, at);
        if (first < 0 || count < 0)
            return false;
        at = skipSpace(pdf, at);
        for (qint64 i = 0; i < count; ++i, at += 20) {
            if (at + 18 > pdf.size())
                return false;
            qsizetype field = at;
            const qint64 offset = readNumber(pdf, field);
            if (offset < 0 || pdf.at(at + 17) == 'f')
                continue;
            // An object in use starts with "<number> <generation> obj".
            const QByteArray head = QByteArray::number(first + i) + ' ';
            if (offset >= table || pdf.mid(offset, head.size()) != head)
                return false;
        }
        anySection = true;
    }
}

bool commit(const QString& partial, const QString& target, bool painterEnded, QString* error)
{
    QByteArray bytes;
    {
        QFile file(partial);
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
    }
    QString reason;
    if (!painterEnded)
        reason = DiskRoom::isFull(target) ? cutShortText(target, true)
                                          : QStringLiteral("The PDF writer did not finish %1.").arg(target);
    else if (!QFileInfo::exists(partial))
        reason = QStringLiteral("%1 could not be created.").arg(target);
    else if (!isWhole(bytes))
        reason = cutShortText(target, DiskRoom::isFull(target));
    else if (isReadOnlyFile(target))
        reason = QStringLiteral("%1 is read-only.").arg(target);
    if (reason.isEmpty()) {
        std::error_code renamed;
        std::filesystem::rename(QFile::encodeName(partial).toStdString(), QFile::encodeName(target).toStdString(),
                                renamed);
        if (!renamed)
            return true;
        reason = QStringLiteral("%1 could not be put in place: %2.")
                     .arg(target, QString::fromLocal8Bit(renamed.message().c_str()));
    }
    QFile::remove(partial);
    if (error)
        *error = QFileInfo(target).isFile() ? reason + QStringLiteral(" The earlier copy was kept.") : reason;
    return false;
}

Redirect::Redirect(QPrinter& printer) : printer_(printer)
{
    if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty())
        return;
    target_ = printer.outputFileName();
    partial_ = std::make_unique<Partial>(target_);
    printer.setOutputFileName(partial_->path());
}

Redirect::~Redirect()
{
    if (active())
        printer_.setOutputFileName(target_); // the temporary goes with partial_
}

bool Redirect::commit(bool painterEnded, QString* error)
{
    if (!active())
        return true;
    return PdfFile::commit(partial_->path(), target_, painterEnded, error);
}

} // namespace PdfFile
