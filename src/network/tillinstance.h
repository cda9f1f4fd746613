#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// A second till on the same machine (a hub and a terminal side by side, for
// trying it out or for tests): "--instance NAME" gives this run its own
// database folder (the application name becomes "QuorvanePOS-NAME") and
// its own per-till settings store. Without the option nothing changes.
namespace TillInstance {

// 1 to 32 letters, digits, "-" or "_".
bool isValidName(const QString& name);

// The value of "--instance NAME" or "--instance=NAME", when given (for
// programs that read no other option; the till reads it with the rest of
// its command line).
std::optional<QString> fromArguments(const QStringList& arguments);

// Applies the instance before anything reads settings or opens the
// database; false (with the reason) for a name that is not valid.
bool apply(const QString& name, QString* error = nullptr);

// Where the instance's per-till settings live.
QString settingsFolder(const QString& name);

} // namespace TillInstance
