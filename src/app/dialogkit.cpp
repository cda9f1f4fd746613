/*
 * Shared pieces for dialogs: a modal base with a button footer, a wait cursor bound to a scope, a
 * scroll area that asks for its content's full size, and a function that fits a window to its
 * screen. The last two work together: fitWindowToScreen refreshes every FittingScrollArea inside
 * the window before it reads the window's size hint.
 */
#include "app/dialogkit.h"

#include <QApplication>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

BaseDialog::BaseDialog(const QString& title, QWidget* parent, QSize initialSize, QSize minimumSize)
    : QDialog(parent)
{
    dismissButton = nullptr;
    setWindowTitle(title);
    // Application-modal even when shown without a local event loop.
    setModal(true);
    if (minimumSize.isValid())
        setMinimumSize(minimumSize);
    if (initialSize.isValid())
        resize(initialSize);
}

// Returns the primary button, or null when its text is empty; the caller connects it, while the
// dismiss button is already wired to reject(). Enter goes to the primary button if there is one,
// otherwise to the dismiss button.
QPushButton* BaseDialog::addFooter(QBoxLayout* layout, const QString& primaryText, Dismiss dismiss,
                                   const QList<QWidget*>& extras)
{
    auto* row = new QHBoxLayout;
    for (QWidget* extra : extras)
        row->addWidget(extra);
    row->addStretch(0);

    dismissButton = new QPushButton(dismiss == Close ? tr("Close") : tr("Cancel"), this);
    // A pointer to the virtual reject() dispatches to a subclass override.
    connect(dismissButton, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(dismissButton);

    QPushButton* primary = nullptr;
    if (!primaryText.isEmpty()) {
        primary = new QPushButton(primaryText, this);
        primary->setProperty("kind", QStringLiteral("primary"));
        primary->setDefault(true);
        row->addWidget(primary);
    } else {
        dismissButton->setDefault(true);
    }

    // Without a layout only the row is deleted. The buttons are children of the dialog, so the
    // returned pointer and dismissButton stay valid.
    if (layout)
        layout->addLayout(row, 0);
    else
        delete row;
    return primary;
}

namespace {
// False with no application object or a console-only one, where override cursors cannot be used.
bool haveGuiApplication()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}
}

// Override cursors stack, so with nested scopes the wait cursor stays until the outermost one
// ends.
BusyScope::BusyScope()
{
    if (haveGuiApplication())
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyScope::~BusyScope()
{
    if (haveGuiApplication())
        QGuiApplication::restoreOverrideCursor();
}

FittingScrollArea::FittingScrollArea(QWidget* parent)
    : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QSize FittingScrollArea::sizeHint() const
{
    if (!widget())
        return QScrollArea::sizeHint();
    const QSize content = widget()->sizeHint();
    const int frame = 2 * frameWidth();
    // Room for the vertical bar is always included: with the horizontal bar off, content squeezed
    // by a bar could not be scrolled sideways.
    return QSize(content.width() + frame + verticalScrollBar()->sizeHint().width(), content.height() + frame);
}

QSize FittingScrollArea::minimumSizeHint() const
{
    const QSize content = widget() ? widget()->minimumSizeHint() : QSize();
    // The width follows the content, but the height may shrink to 120 because the rest can be
    // scrolled.
    return QSize(content.width() + verticalScrollBar()->sizeHint().width(), 120);
}

void fitWindowToScreen(QWidget* window)
{
    if (!window)
        return;
    // A scroll area does not hear that its content grew; its hint is read anew.
    for (FittingScrollArea* area : window->findChildren<FittingScrollArea*>()) {
        if (area->widget() && area->widget()->layout())
            area->widget()->layout()->activate();
        area->updateGeometry();
    }
    // Runs after the scroll areas are refreshed; a cached layout would still report the old hint.
    if (QLayout* layout = window->layout()) {
        layout->invalidate();
        layout->activate();
    }
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QSize wanted = window->sizeHint().expandedTo(window->minimumSize());
    if (!screen) {
        window->resize(wanted);
        return;
    }
    // Room for the title bar and borders the window manager adds.
    const QRect free = screen->availableGeometry().adjusted(0, 0, -16, -48);
    // With 1366 x 768 available, free is 1350 x 720, so a wanted 900 x 800 becomes 900 x 720.
    const QSize size(std::min(wanted.width(), free.width()), std::min(wanted.height(), free.height()));
    window->resize(size);
    if (window->isVisible()) {
        QRect frame = window->frameGeometry();
        const QRect area = screen->availableGeometry();
        if (frame.bottom() > area.bottom())
            frame.moveBottom(area.bottom());
        if (frame.right() > area.right())
            frame.moveRight(area.right());
        // Top and left are corrected last, so they win when the frame is larger than the screen
        // and the title bar stays in reach.
        if (frame.top() < area.top())
            frame.moveTop(area.top());
        if (frame.left() < area.left())
            frame.moveLeft(area.left());
        window->move(frame.topLeft());
    }
}
