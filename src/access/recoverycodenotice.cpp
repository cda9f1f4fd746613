#include "access/recoverycodenotice.h"

#include "access/recoverycodestore.h"

#include <QMessageBox>

bool showNewRecoveryCode(const RecoveryCodeStore& store, QWidget* parent)
{
    if (store.recoveryCodeSaveFailed()) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Recovery Code Not Saved"),
                        QStringLiteral("The owner recovery code could not be saved, so none was made. Check that "
                                       "the settings folder can be written; a code is made at the next start."),
                        QMessageBox::Ok, parent);
        box.exec();
        return false;
    }
    if (!store.recoveryCodeGenerated())
        return false;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Save Your Recovery Code"),
                    QStringLiteral("<b>Write down your recovery code and keep it safe.</b>"), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::RichText);
    box.setInformativeText(
        QStringLiteral("If you ever forget your password, this code lets you reset it from the login screen."
                       "<br><br><b style='font-size:14pt;letter-spacing:2px;'>")
        + store.recoveryCode() + QStringLiteral("</b><br><br>This code will <b>not</b> be shown again."));
    box.exec();
    return true;
}
