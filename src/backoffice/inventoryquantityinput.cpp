/*
 * Keeps fractions out of stock quantities typed into spin boxes, an input dialog and table cells,
 * by holding the typed text on screen and blocking the event that would commit it.
 * wholeQuantityRefusal judges the text in each case, and an empty answer means it may go on. The
 * spin box guard and the cell delegate are event filters, where returning true stops the widget
 * from acting. The dialog uses the guard while typing and checks again in done(), since a click on
 * OK does not pass the guard's Enter check.
 */
#include "backoffice/inventoryquantityinput.h"

#include "app/colorscheme.h"
#include "backoffice/inventorystockadjust.h"

#include <QInputDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolTip>

namespace {

constexpr int kRefusalShownMs = 6000;

bool isEnter(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

} // namespace

void showQuantityRefusal(QWidget* near, const QString& message)
{
    if (!near)
        return;
    QToolTip::showText(near->mapToGlobal(QPoint(0, near->height())), message, near, QRect(), kRefusalShownMs);
}

WholeQuantityGuard::WholeQuantityGuard(QSpinBox* spin)
    : QObject(spin)
    , m_spin(spin)
{
}

WholeQuantityGuard* WholeQuantityGuard::install(QSpinBox* spin)
{
    auto* guard = new WholeQuantityGuard(spin);
    spin->installEventFilter(guard);
    return guard;
}

QString WholeQuantityGuard::refusal(const QSpinBox* spin)
{
    // The raw text of the inner line edit is read, because value() would give only a whole number.
    // Without a spin box or line edit the answer is empty, which callers take as no refusal.
    const auto* edit = spin ? spin->findChild<QLineEdit*>() : nullptr;
    return edit ? wholeQuantityRefusal(edit->text()) : QString();
}

bool WholeQuantityGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_spin)
        return false;
    auto* edit = m_spin->findChild<QLineEdit*>();
    if (!edit)
        return false;
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->text() == QLatin1String(".") || key->text() == QLatin1String(",")) {
            // Put in past the spin box's validator, which would drop it.
            const int at = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
            // With "12" in the field and the cursor at 1, a point gives "1.2" and the cursor moves
            // to 2; a selection is replaced, as in ordinary typing.
            QString text = edit->text();
            if (edit->hasSelectedText())
                text.remove(at, edit->selectedText().size());
            text.insert(at, key->text());
            edit->setText(text);
            edit->setCursorPosition(at + 1);
            const QString message = wholeQuantityRefusal(text);
            showQuantityRefusal(m_spin, message);
            emit refused(message);
            return true;
        }
        // Swallowing Enter keeps the spin box from interpreting the text and replacing it with a
        // whole value; an acceptable text falls through to the normal handling.
        if (isEnter(key)) {
            const QString message = refusal(m_spin);
            if (!message.isEmpty()) {
                showQuantityRefusal(m_spin, message);
                emit refused(message);
                return true;
            }
        }
    } else if (event->type() == QEvent::FocusOut && !refusal(m_spin).isEmpty()) {
        // Leaving the field must not put the last whole value back in silence.
        return true;
    }
    return false;
}

namespace {

// The integer input box whose OK refuses a decimal left in the field.
class WholeQuantityDialog : public QInputDialog
{
public:
    using QInputDialog::QInputDialog;
    // The label without any refusal; each message is built from it, so repeated refusals do not
    // pile up.
    QString prompt;

    void done(int result) override
    {
        if (result == QDialog::Accepted) {
            const QString message = WholeQuantityGuard::refusal(findChild<QSpinBox*>());
            if (!message.isEmpty()) {
                setLabelText(prompt + QStringLiteral("\n\n") + message);
                // Returning without the base call leaves exec() running, so the box stays open;
                // cancelling skips the check.
                return;
            }
        }
        QInputDialog::done(result);
    }
};

} // namespace

int askWholeQuantity(QWidget* parent, const QString& title, const QString& label, int value, int minimum, int maximum,
                     bool* ok)
{
    WholeQuantityDialog dialog(parent);
    dialog.prompt = label;
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setInputMode(QInputDialog::IntInput);
    // The range goes in before the value, because a spin box clamps a value to the range it has at
    // that moment.
    dialog.setIntRange(minimum, maximum);
    dialog.setIntValue(value);
    dialog.setIntStep(1);
    if (auto* spin = dialog.findChild<QSpinBox*>()) {
        WholeQuantityGuard* guard = WholeQuantityGuard::install(spin);
        QObject::connect(guard, &WholeQuantityGuard::refused, &dialog,
                         [&dialog](const QString& message) { dialog.setLabelText(dialog.prompt + QStringLiteral("\n\n") + message); });
    }
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (ok)
        *ok = accepted;
    // A cancelled box gives back the starting value, so only `ok` tells a cancel from an unchanged
    // entry.
    return accepted ? dialog.intValue() : value;
}

InventoryCellDelegate::InventoryCellDelegate(QList<int> quantityColumns, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_quantityColumns(std::move(quantityColumns))
{
}

QWidget* InventoryCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (!editor)
        return editor;
    // The application sheet pads line edits for forms; inside a cell that
    // padding left a sliver of a few pixels for the text.
    QString sheet = QStringLiteral("padding: 0px 4px; margin: 0px; border: 1px solid %1; border-radius: 0px;")
                        .arg(ThemeManager::instance()->scheme().focus);
    // pointSizeF() is -1 for a font sized in pixels; the size is then left out.
    if (option.font.pointSizeF() > 0)
        sheet += QStringLiteral(" font-size: %1pt;").arg(option.font.pointSizeF());
    editor->setStyleSheet(sheet);
    // The event filter later gets the editor without its index, so the column's kind travels on
    // the widget as a property.
    editor->setProperty("wholeQuantity", m_quantityColumns.contains(index.column()));
    return editor;
}

void InventoryCellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                 const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}

bool InventoryCellDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* editor = qobject_cast<QLineEdit*>(object);
    if (editor && editor->property("wholeQuantity").toBool()) {
        bool leaving = event->type() == QEvent::FocusOut;
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            leaving = isEnter(key) || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        }
        // Only keys and focus changes that would commit are checked, so "1.5" can still be
        // corrected with Backspace while the editor is open.
        const QString message = leaving ? wholeQuantityRefusal(editor->text()) : QString();
        if (!message.isEmpty()) {
            // The editor stays open on what was typed; nothing is committed.
            showQuantityRefusal(editor, message);
            emit refused(message);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
