#pragma once

#include <QString>

// Values fixed for one installation rather than one shop. The installer
// writes them under "install/" in the program's settings store (the
// system-wide one; a per-till value wins); when a value is missing the one
// the build was configured with applies.
namespace InstallationSettings {

// The discount PIN a new shop starts with (4 digits; empty means none).
QString defaultDiscountPin();

// The password the first administrator of a new till signs in with once.
QString startingAdminPassword();

// The vendor service's base address as configured (not yet checked).
QString vendorServiceUrl();

// The Twilio and Africa's Talking API addresses (https; tests point them at
// a local server).
QString twilioApiUrl();
QString africasTalkingApiUrl();

inline constexpr const char* kDefaultDiscountPinKey = "install/defaultDiscountPin";
inline constexpr const char* kStartingAdminPasswordKey = "install/startingAdminPassword";
inline constexpr const char* kVendorServiceUrlKey = "install/vendorServiceUrl";
inline constexpr const char* kTwilioApiUrlKey = "install/twilioApiUrl";
inline constexpr const char* kAfricasTalkingApiUrlKey = "install/africasTalkingApiUrl";

} // namespace InstallationSettings
