/*
 * Builds a short-lived notice as a frameless tool window, fades it in, holds it, fades it out and
 * deletes it. showToast() drives the whole sequence: it drops the previous label, makes and places
 * a new one, then leaves the rest to timers and animations owned by that label. m_toast is a
 * QPointer, so it turns null by itself when the label is deleted.
 */
#include "app/toast.h"

#include "app/colorscheme.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QWidget>

namespace {

// A window with a translucent background gets no style background of its
// own, so the toast paints its rounded box from the style sheet itself.
class ToastLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    // The box is drawn first and the text on top. The painter has to end before QLabel::paintEvent
    // opens its own on the same widget.
    void paintEvent(QPaintEvent* event) override
    {
        QStyleOption option;
        option.initFrom(this);
        QPainter painter(this);
        style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
        painter.end();
        QLabel::paintEvent(event);
    }
};

// The label must already carry its opacity effect, since the animation takes it as its target. The
// animation is a child of the label and deletes itself when it stops, so it cannot outlive the
// label.
void startFade(QLabel* label, qreal from, qreal to, int durationMs)
{
    auto* animation = new QPropertyAnimation(label->graphicsEffect(), "opacity", label);
    animation->setDuration(durationMs);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

QString toastColor(const ColorScheme& scheme, const QString& kind)
{
    // The match is exact and case-sensitive: "Error" falls through to the secondary accent.
    if (kind == QLatin1String("success"))
        return scheme.accent;
    if (kind == QLatin1String("error"))
        return scheme.error;
    if (kind == QLatin1String("warning"))
        return scheme.warning;
    return scheme.accentSecondary;
}

QString toastStyleSheet(const QString& color)
{
    return QStringLiteral("QLabel { background-color: %1; color: white; padding: 14px 28px; "
                          "border-radius: 8px; font-size: 12pt; font-weight: 600; }")
        .arg(color);
}

ToastPresenter::ToastPresenter(QWidget* window, QObject* parent)
    : QObject(parent), m_window(window)
{
}

QLabel* ToastPresenter::showToast(const QString& text, const QString& kind)
{
    if (m_toast)
        m_toast->deleteLater();

    // A modal dialog lies over the window and blocks it, so the toast belongs to that dialog while
    // one is open.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent)
        parent = m_window;

    auto* label = new ToastLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    label->setAttribute(Qt::WA_TranslucentBackground);
    // Keyboard focus stays in the field being typed in when the toast appears.
    label->setAttribute(Qt::WA_ShowWithoutActivating);
    label->setAttribute(Qt::WA_DeleteOnClose);
    label->setFocusPolicy(Qt::NoFocus);
    m_toast = label;

    // The style sheet comes before adjustSize() because its padding and font decide the label's
    // size.
    label->setStyleSheet(toastStyleSheet(toastColor(ThemeManager::instance()->scheme(), kind)));
    label->adjustSize();

    if (parent) {
        // A 300 wide label on a 1000 x 700 parent, with an offset of 120, lands at (350, 580). The
        // label is a window of its own, so the point is then mapped to screen coordinates.
        const QPoint local((parent->width() - label->width()) / 2,
                           parent->height() - m_timings.bottomOffset);
        label->move(parent->mapToGlobal(local));
    }

    // The effect is set before startFade() reads it, and the fade starts before show() so the
    // first frame is already transparent.
    label->setGraphicsEffect(new QGraphicsOpacityEffect(label));
    startFade(label, 0.0, 1.0, m_timings.fadeMs);
    label->show();

    // Both timers run on the label itself, so a toast that was replaced or
    // closed early takes its pending fade-out with it.
    const int fadeMs = m_timings.fadeMs;
    // The hold counts from here and includes the fade-in: with the defaults the fade-out starts at
    // 2800 ms and the label is deleted at about 3000 ms.
    QTimer::singleShot(m_timings.holdMs, label, [label, fadeMs] {
        startFade(label, 1.0, 0.0, fadeMs);
        QTimer::singleShot(fadeMs, label, [label] { label->deleteLater(); });
    });
    return label;
}
