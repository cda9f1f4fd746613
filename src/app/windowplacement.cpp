/*
 * Works out the opening size of the window and keeps its last state in QSettings.
 * loadWindowState() supplies the size and flag that placeWindow() takes; an invalid or empty size
 * falls back to the minimum.
 */
#include "app/windowplacement.h"

#include <QSettings>

#include <algorithm>

namespace {

const QString kSizeKey = QStringLiteral("window/size");
const QString kMaximizedKey = QStringLiteral("window/maximized");

QSettings windowSettings()
{
    return QSettings(QStringLiteral("QuorvanePOS"), QStringLiteral("MainWindow"));
}

} // namespace

WindowPlacement placeWindow(QSize wanted, bool wasMaximized, const QRect& available, QSize minimum)
{
    WindowPlacement placement;
    // A free area of 1366 x 728 leaves room for 1350 x 680.
    const QSize room = available.size() - kWindowFrameAllowance;
    if (!wanted.isValid() || wanted.isEmpty())
        wanted = minimum;
    // A size that does not fit (a smaller screen than the one it was kept
    // on, or the default on a small screen) opens maximized instead.
    placement.maximized = wasMaximized || wanted.width() > room.width() || wanted.height() > room.height();
    // std::max keeps the upper bound from dropping below the lower one, for which std::clamp is
    // undefined.
    placement.size = QSize(std::clamp(wanted.width(), minimum.width(), std::max(minimum.width(), room.width())),
                           std::clamp(wanted.height(), minimum.height(), std::max(minimum.height(), room.height())));
    return placement;
}

SavedWindowState loadWindowState()
{
    QSettings settings = windowSettings();
    SavedWindowState state;
    state.size = settings.value(kSizeKey).toSize();
    state.maximized = settings.value(kMaximizedKey, false).toBool();
    return state;
}

bool saveWindowState(const SavedWindowState& state)
{
    QSettings settings = windowSettings();
    // An invalid size leaves the previously stored one in place.
    if (state.size.isValid())
        settings.setValue(kSizeKey, state.size);
    settings.setValue(kMaximizedKey, state.maximized);
    // Writes now, so that status() can report a failed write.
    settings.sync();
    return settings.status() == QSettings::NoError;
}
