#pragma once

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

// Finds the widgets of a window the way a person sees them: by their text
// or by their look.
namespace FindWidgets {

inline QPushButton* button(QWidget* window, const QString& text)
{
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// The first label whose style kind is `kind` (for example the "danger" error line).
inline QLabel* labelOfKind(QWidget* window, const QString& kind)
{
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->property("kind").toString() == kind)
            return label;
    return nullptr;
}

} // namespace FindWidgets
