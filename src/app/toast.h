#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;
struct ColorScheme;

// How long a toast takes to appear, stays and goes, and where it sits.
struct ToastTimings
{
    int fadeMs = 200;
    int holdMs = 2800;
    int bottomOffset = 120; // top edge this far above the parent's bottom edge
};

// The background colour of a toast of the given kind: success, error and
// warning have their own colours, anything else is the second accent.
QString toastColor(const ColorScheme& scheme, const QString& kind);

// The fixed style sheet of a toast over the given background.
QString toastStyleSheet(const QString& color);

// Shows short-lived notices floating over a window, one at a time: a new
// toast replaces the one on screen at once. The text is always shown as
// plain text, so product names and scanned codes are never read as markup.
class ToastPresenter : public QObject
{
    Q_OBJECT

public:
    explicit ToastPresenter(QWidget* window, QObject* parent = nullptr);

    void setTimings(const ToastTimings& timings) { m_timings = timings; }
    const ToastTimings& timings() const { return m_timings; }

    // Floats over the active modal dialog when there is one, else the window.
    QLabel* showToast(const QString& text, const QString& kind);

    // The toast on screen; null once it is gone.
    QLabel* current() const { return m_toast; }

private:
    QWidget* m_window = nullptr;
    ToastTimings m_timings;
    QPointer<QLabel> m_toast;
};
