#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The screenshot mode: renders the till window, the payment dialog and the
// preferences window into PNG files over a throw-away demo shop, then ends.
// "--ui-snapshots <folder>" makes a gallery in all five themes;
// "--store-screenshots <folder>" makes four product-listing pictures.

struct UiSnapshotRequest
{
    QString folder;
    bool storeScreenshots = false;
};

// The mode the arguments ask for; "--ui-snapshots" is looked for first, and
// an option counts only when another argument follows it.
std::optional<UiSnapshotRequest> uiSnapshotRequest(const QStringList& arguments);

// Exit codes: 0 pictures made, 3 the demo database could not be set up,
// 4 the sign-in failed, 5 no private temporary folder could hold the run.
// The demo shop lives in that private folder, removed afterwards: the
// shop's real database and settings are never opened or written, the till
// window listens on no port and asks for no update, and the theme keys
// are put back afterwards.
int runUiSnapshots(const QString& folder, bool storeScreenshots);

// The same run, with `beforeDatabase` called with the demo shop's data
// folder before its database is set up, and `afterDatabase` once it is set
// up and before the sign-in (tests use them to reach the failure paths).
int runUiSnapshots(const QString& folder, bool storeScreenshots, const std::function<void()>& afterDatabase,
                   const std::function<void(const QString& dataFolder)>& beforeDatabase = {});
