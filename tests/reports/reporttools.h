#pragma once

// Helpers shared by the report tests: reading a PDF back as text and
// answering a save dialog with a chosen path.

#include "access/modalscript.h"

#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QString>

namespace ReportTools {

// The text of a PDF file as pdftotext reads it (empty when it cannot), with
// the typographic ligatures split back into letters.
inline QString pdfText(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(60000))
        return {};
    QString text = QString::fromUtf8(p.readAllStandardOutput());
    text.replace(QChar(0xFB01), QStringLiteral("fi")).replace(QChar(0xFB02), QStringLiteral("fl"));
    return text;
}

// The next save dialog takes `path`; *suggested (when given) receives the
// file it proposed.
inline void answerSave(ModalScript& script, const QString& path, QString* suggested = nullptr)
{
    script.handleDialog<QFileDialog>([path, suggested](QFileDialog* fd) {
        if (suggested)
            *suggested = fd->selectedFiles().value(0);
        fd->selectFile(path);
        if (auto* name = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(path);
        static_cast<QDialog*>(fd)->accept();
    });
}

// The next save dialog is cancelled.
inline void cancelSave(ModalScript& script)
{
    script.handleDialog<QFileDialog>([](QFileDialog* fd) { fd->reject(); });
}

} // namespace ReportTools
