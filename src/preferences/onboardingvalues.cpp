/*
 * Converts between the setup wizard's answers and the shop-wide settings, without widgets and
 * without saving. startValues fills the answers from a stored record, and apply checks them and
 * writes them back into a record the caller owns. Tax rates are percents in the answers and
 * fractions in the settings. A process-wide flag, separate from this, says whether the wizard may
 * open by itself.
 */
#include "preferences/onboardingvalues.h"

#include <QtMath>

namespace {
bool g_startupWizardAllowed = true;
}

namespace Onboarding {

bool isUnnamed(const BusinessSettings& settings)
{
    return settings.businessName == QLatin1String(kUnnamedBusiness);
}

OnboardingValues startValues(const BusinessSettings& stored)
{
    OnboardingValues v;
    if (!isUnnamed(stored))
        v.businessName = stored.businessName;
    if (!isUnnamed(stored) || stored.taxEnabled) {
        // A stored rate of 0.0825 becomes 825 after scaling and rounding, and so 8.25 percent.
        v.taxEnabled = stored.taxEnabled;
        // Two decimals, as the rate box shows it.
        v.taxRatePercent = qRound64(stored.taxRate * 10000.0) / 100.0;
        v.taxLabel = stored.taxLabel;
        v.taxInclusive = stored.taxInclusive;
    }
    return v;
}

bool isAcceptableName(const QString& name)
{
    return !name.trimmed().isEmpty();
}

bool apply(const OnboardingValues& values, BusinessSettings& settings)
{
    // The check comes before the first assignment, so a refusal cannot leave the record half
    // changed.
    if (!isAcceptableName(values.businessName))
        return false;
    settings.businessName = values.businessName.trimmed();
    settings.taxEnabled = values.taxEnabled;
    // As in the preferences: a blank label is stored as "Tax".
    settings.taxLabel = values.taxLabel.trimmed().isEmpty() ? QStringLiteral("Tax") : values.taxLabel.trimmed();
    settings.taxInclusive = values.taxInclusive;
    settings.taxRate = values.taxRatePercent / 100.0;
    return true;
}

QString summaryHtml(const QString& businessName)
{
    return QStringLiteral("Welcome, <b>%1</b>!\n\nClick Finish to open the POS screen and start selling.")
        .arg(businessName.toHtmlEscaped());
}

bool startupWizardAllowed()
{
    return g_startupWizardAllowed;
}

void setStartupWizardAllowed(bool allowed)
{
    g_startupWizardAllowed = allowed;
}

} // namespace Onboarding
