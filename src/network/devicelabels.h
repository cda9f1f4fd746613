#pragma once

#include <QLabel>
#include <QString>
#include <QVariant>

// Pieces the device windows share.
namespace DeviceLabels {

// The centred extra-large chip that heads a device window.
inline QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("chip"));
    label->setProperty("kind", QStringLiteral("info"));
    label->setProperty("textScale", QStringLiteral("xl"));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Sets the "kind" property only when it changes; the application style
// restyles the widget on the change.
inline void setKind(QWidget* widget, const QString& kind)
{
    if (widget->property("kind").toString() != kind)
        widget->setProperty("kind", kind);
}

} // namespace DeviceLabels
