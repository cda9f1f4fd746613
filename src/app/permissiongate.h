#pragma once

#include "access/user.h"

#include <QString>

class QWidget;

// The till's one permission gate: true when the signed-in user holds the
// right; otherwise a warning box on `parent` ("Access Denied", "You do not
// have permission to <action>.") and false. Denials are not logged.
bool checkPermission(QWidget* parent, Permission permission, const QString& action);
