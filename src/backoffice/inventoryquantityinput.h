#pragma once

#include <QObject>
#include <QStyledItemDelegate>

class QSpinBox;
class QWidget;

// Stock is counted in whole units. A decimal point or comma typed into a
// quantity spin box is kept in view (a spin box drops it silently, turning
// "0.5" into 5); Enter and leaving the field are then refused with
// `refused`, and the value stays the last whole one.
class WholeQuantityGuard : public QObject
{
    Q_OBJECT

public:
    static WholeQuantityGuard* install(QSpinBox* spin);
    // The refusal of the text in the field; empty for a whole number.
    static QString refusal(const QSpinBox* spin);

signals:
    void refused(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WholeQuantityGuard(QSpinBox* spin);
    QSpinBox* m_spin;
};

// The integer input box for a stock quantity, guarded as above: OK with a
// decimal in the field adds the refusal to the prompt and keeps the box open.
// `ok` is false when the box was cancelled.
int askWholeQuantity(QWidget* parent, const QString& title, const QString& label, int value, int minimum, int maximum,
                     bool* ok);

// The cell editor of the stock grids: the editor fills the whole cell
// (whatever item padding the style sheet gives), and in the quantity columns
// a decimal is refused with `refused` while the editor stays open on it.
class InventoryCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    InventoryCellDelegate(QList<int> quantityColumns, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

signals:
    void refused(const QString& message);

protected:
    bool eventFilter(QObject* editor, QEvent* event) override;

private:
    QList<int> m_quantityColumns;
};

// Shows a refusal next to a widget so the person sees why nothing happened.
void showQuantityRefusal(QWidget* near, const QString& message);
