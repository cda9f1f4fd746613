#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QString>

#include <memory>

class QPrinter;

// A PDF file is written whole or not at all. The printer writes into a
// temporary beside the target; the temporary takes the target's place only
// when the painter ended cleanly and the file reads back as a complete PDF,
// so a full disk leaves the earlier copy of that name as it was.
namespace PdfFile {

// The temporary a PDF for `target` is written into first.
QString partialPath(const QString& target);

// The temporary one writer of `target` writes into, removed on destruction
// unless it was put in place. The writer that holds the file's lock (kept
// beside the temporary) writes partialPath() and clears what a writer that
// was killed left there; another copy of the program writing the same file
// meanwhile gets a temporary of its own, so neither spoils the other's.
class Partial
{
public:
    explicit Partial(const QString& target);
    ~Partial();
    Partial(const Partial&) = delete;
    Partial& operator=(const Partial&) = delete;

    QString path() const { return path_; }

private:
    QLockFile lock_;
    QString path_;
};

// True when `pdf` is a complete PDF: it ends with its trailer, the
// cross-reference table the trailer points at is there, and every object
// the table lists starts where the table says. A file cut short anywhere
// fails one of these.
bool isWhole(const QByteArray& pdf);

// Puts `partial` in the place of `target` when `painterEnded` and the file
// is whole. Otherwise the temporary is removed, the target keeps its bytes
// and *error (when not null) says why.
bool commit(const QString& partial, const QString& target, bool painterEnded, QString* error);

// For a printer writing a PDF file: points it at the temporary of its file
// while alive, and back at the file on destruction. Does nothing for other
// printers.
class Redirect
{
public:
    explicit Redirect(QPrinter& printer);
    ~Redirect();
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;

    bool active() const { return !target_.isEmpty(); }
    QString target() const { return target_; }
    QString partial() const { return partial_ ? partial_->path() : QString(); }

    // commit() for the redirected file; true at once for other printers.
    bool commit(bool painterEnded, QString* error);

private:
    QPrinter& printer_;
    QString target_;
    std::unique_ptr<Partial> partial_;
};

} // namespace PdfFile
