#pragma once

#include <QDialog>
#include <QScrollArea>
#include <QList>
#include <QSize>
#include <QString>

class QBoxLayout;
class QPushButton;
class QWidget;

// The frame of the till's modal windows: title, modality, sizes and one
// uniform footer row. It paints nothing itself; the application style sheet
// draws the footer's primary button through its "kind" property.
class BaseDialog : public QDialog {
    Q_OBJECT
public:
    enum Dismiss {
        Cancel = 0,
        Close = 1,
    };

    // A size is applied only when both its width and its height are 0 or more,
    // so (-1, -1) leaves it to the layout. The minimum is set before the resize.
    BaseDialog(const QString& title, QWidget* parent = nullptr, QSize initialSize = QSize(-1, -1),
               QSize minimumSize = QSize(-1, -1));

    // Appends the footer row to the dialog's main layout: the extras at the
    // left, a stretch, the dismiss button (wired to reject()) and, when
    // primaryText is not empty, the default primary button, which is returned
    // unconnected. With no primary text the dismiss button is the default and
    // the result is null.
    QPushButton* addFooter(QBoxLayout* layout, const QString& primaryText, Dismiss dismiss,
                           const QList<QWidget*>& extras = {});

protected:
    // The Cancel/Close button of the last footer built; subclasses may restyle it.
    QPushButton* dismissButton = nullptr;
};

// Shows the wait cursor for as long as the object lives; scopes nest.
class BusyScope {
public:
    BusyScope();
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

// A scroll area that asks for the whole of its content: the window around
// it is as tall as the content needs, and where the screen is too small
// the content scrolls instead of pushing the buttons below the edge.
class FittingScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit FittingScrollArea(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

// Sizes a window to what its layout asks for, but never beyond the free
// area of its screen (less the window manager's frame), and keeps it on
// that screen.
void fitWindowToScreen(QWidget* window);
