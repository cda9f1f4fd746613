#include "access/recoverycodenotice.h"

#include "access/recoverycodestore.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>

namespace {

// The code must be written down: neither Escape nor the window's close
// button dismisses the box, only its own OK button.
class RecoveryCodeBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Cancel)) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

} // namespace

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
    RecoveryCodeBox box(QMessageBox::Warning, QStringLiteral("Save Your Recovery Code"),
                        QStringLiteral("<b>Write down your recovery code and keep it safe.</b>"), QMessageBox::Ok,
                        parent);
    box.setTextFormat(Qt::RichText);
    // The code can be selected and copied, and stays on one line.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.setInformativeText(
        QStringLiteral("If you ever forget your password, this code lets you reset it from the login screen."
                       "<br><br><b style='font-size:14pt;letter-spacing:2px;white-space:nowrap;'>")
        + store.recoveryCode() + QStringLiteral("</b><br><br>This code will <b>not</b> be shown again."));
    box.exec();
    return true;
}
