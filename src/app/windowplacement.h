#pragma once

#include <QRect>
#include <QSize>

// Where the till window opens: its normal size and whether it opens
// maximized, from the size it wants (its last size, or its default) and the
// screen's free area. The window never opens larger than that area.
struct WindowPlacement
{
    QSize size;
    bool maximized = false;
};

// Room the window manager takes around a window (title bar and borders).
inline constexpr QSize kWindowFrameAllowance{16, 48};

WindowPlacement placeWindow(QSize wanted, bool wasMaximized, const QRect& available, QSize minimum);

// The till window's last size and maximized state, kept per till.
struct SavedWindowState
{
    QSize size; // invalid when none was kept
    bool maximized = false;
};

SavedWindowState loadWindowState();
bool saveWindowState(const SavedWindowState& state);
