#pragma once

#include <QString>

// Values fixed for one installation rather than one shop: read from
// "installation.ini" beside the program (written by the installer), falling
// back to the values the build was configured with.
namespace InstallationSettings {

// The discount PIN a new shop starts with (4 digits; empty means none).
QString defaultDiscountPin();

// The vendor service's base address as configured (not yet checked).
QString vendorServiceUrl();

// Points the lookup at another file; an empty path restores the default.
void setFilePath(const QString& path);
QString filePath();

} // namespace InstallationSettings
