#pragma once

#include "access/settingsmanager.h"

#include <QString>

// The five answers of the setup wizard and the rules that turn them into the
// shop-wide settings, kept apart from the pages so they run without a screen.
struct OnboardingValues
{
    QString businessName;
    bool taxEnabled = false;
    double taxRatePercent = 16.0; // as typed: 16 means 16 %
    QString taxLabel = QStringLiteral("VAT");
    bool taxInclusive = false;
};

namespace Onboarding {

// The name a new database starts with; while it is stored the wizard runs at
// start-up.
inline constexpr const char* kUnnamedBusiness = "My Business";

// True while the stored name is still exactly the one a new database starts
// with (case-sensitive).
bool isUnnamed(const BusinessSettings& settings);

// What the pages show when the wizard opens. A new shop gets the fixed
// starting answers (empty name, tax off, 16 %, "VAT", exclusive). A shop that
// has been named, or that already charges tax, gets its stored values, so
// clicking through the wizard again changes nothing it did not mean to.
OnboardingValues startValues(const BusinessSettings& stored);

// A name counts only when it holds something besides blanks.
bool isAcceptableName(const QString& name);

// Writes the five answers into `settings` (name and label trimmed, a blank
// label stored as "Tax", rate divided by 100); every other field stays as it is. Refuses a name of blanks
// and leaves `settings` untouched then.
bool apply(const OnboardingValues& values, BusinessSettings& settings);

// The closing page's greeting, with the name HTML-escaped.
QString summaryHtml(const QString& businessName);

// Whether the till window may open the wizard by itself at start-up. Always
// on in the program; test programs switch it off so that a till window built
// over a fresh database does not stop on a modal wizard.
bool startupWizardAllowed();
void setStartupWizardAllowed(bool allowed);

} // namespace Onboarding
