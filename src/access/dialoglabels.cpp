/*
 * Builds styled labels and table cells, and evens out the label heights of a finished form.
 */
#include "access/dialoglabels.h"

#include <QFormLayout>
#include <QLabel>
#include <QTableWidgetItem>

QLabel* headingLabel(const QString& text, int pointSize, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setBold(true);
    label->setFont(font);
    return label;
}

void levelFormLabels(QFormLayout* form)
{
    for (int row = 0; row < form->rowCount(); ++row) {
        QLayoutItem* labelItem = form->itemAt(row, QFormLayout::LabelRole);
        QLayoutItem* fieldItem = form->itemAt(row, QFormLayout::FieldRole);
        auto* label = labelItem ? qobject_cast<QLabel*>(labelItem->widget()) : nullptr;
        // Rows without a text label, or whose field is a layout and not a widget, are left as they
        // are.
        if (!label || !fieldItem || !fieldItem->widget())
            continue;
        // setAlignment replaces both directions at once, so the form's horizontal part is carried
        // over.
        const Qt::Alignment horizontal = form->labelAlignment() & Qt::AlignHorizontal_Mask;
        label->setAlignment(horizontal | Qt::AlignVCenter);
        label->setMinimumHeight(fieldItem->widget()->sizeHint().height());
    }
}

// The cell has no owner until the caller puts it in a table.
QTableWidgetItem* markedCell(const QString& text, const QString& colour)
{
    auto* item = new QTableWidgetItem(text);
    QFont font = item->font();
    font.setBold(true);
    item->setFont(font);
    item->setTextAlignment(Qt::AlignCenter);
    item->setForeground(QColor(colour));
    return item;
}
