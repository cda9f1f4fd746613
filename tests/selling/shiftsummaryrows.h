#pragma once

#include "selling/shiftdialogs.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QStringList>

// "Label: value" for each row of the Close Shift summary box, in order.
inline QStringList summaryRows(const CloseShiftDialog& dialog)
{
    auto* form = qobject_cast<QFormLayout*>(dialog.findChild<QGroupBox*>(QStringLiteral("summary"))->layout());
    QStringList rows;
    for (int r = 0; r < form->rowCount(); ++r) {
        auto* label = qobject_cast<QLabel*>(form->itemAt(r, QFormLayout::LabelRole)->widget());
        auto* value = qobject_cast<QLabel*>(form->itemAt(r, QFormLayout::FieldRole)->widget());
        rows << label->text() + QLatin1Char(' ') + value->text();
    }
    return rows;
}
