/*
 * Builds the three-page setup wizard and stores its answers when the user finishes. The starting
 * answers are computed once and handed to the pages, which register their inputs as named wizard
 * fields. From then on the wizard and the closing page read those fields by name instead of
 * reaching into the widgets. Nothing is written to the settings until the dialog is accepted, so
 * cancelling leaves them as they were.
 */
#include "preferences/onboardingwizard.h"

#include "access/settingsmanager.h"
#include "preferences/onboardingvalues.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

OnboardingWizard::OnboardingWizard(SettingsManager* manager, QWidget* parent)
    : QWizard(parent)
    , m_manager(manager)
{
    // Without a manager the pages start from default settings, and onFinished stores nothing.
    const OnboardingValues start = Onboarding::startValues(manager ? manager->settings() : BusinessSettings{});
    setWindowTitle(QStringLiteral("QuorvanePOS Setup"));
    setWizardStyle(QWizard::ModernStyle);
    setMinimumSize(560, 400);
    // Pages appear in the order they are added. Adding a page also makes the fields it registered
    // known to the wizard.
    addPage(new WelcomePage(start.businessName, this));
    addPage(new TaxPage(start, this));
    addPage(new DonePage(this));
    setButtonText(QWizard::FinishButton, QStringLiteral("Start POS"));
    // QDialog emits finished for accepting and for cancelling, so the slot has to look at the
    // result.
    connect(this, &QDialog::finished, this, &OnboardingWizard::onFinished);
}

OnboardingValues OnboardingWizard::values() const
{
    // The names must match those given to registerField in the pages; an unknown name would yield
    // an empty value. The asterisk used for the business name is not part of it.
    OnboardingValues v;
    v.businessName = field(QStringLiteral("businessName")).toString();
    v.taxEnabled = field(QStringLiteral("taxEnabled")).toBool();
    v.taxRatePercent = field(QStringLiteral("taxRate")).toDouble();
    v.taxLabel = field(QStringLiteral("taxLabel")).toString();
    v.taxInclusive = field(QStringLiteral("taxInclusive")).toBool();
    return v;
}

void OnboardingWizard::onFinished(int result)
{
    if (result != QDialog::Accepted || !m_manager)
        return;
    // Works on a copy, so refused answers leave the manager's record alone. Fields the wizard does
    // not ask about keep their values.
    BusinessSettings updated = m_manager->settings();
    if (!Onboarding::apply(values(), updated))
        return;
    m_manager->settings() = updated;
    m_manager->save();
}

WelcomePage::WelcomePage(const QString& name, QWidget* parent)
    : QWizardPage(parent)
{
    setTitle(QStringLiteral("Welcome to QuorvanePOS"));
    setSubTitle(QStringLiteral("Let's get your business set up in a few quick steps."));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral(
        "QuorvanePOS helps you run your point-of-sale, manage inventory, track sales, and grow your business.\n\n"
        "First, what's the name of your business?"));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* form = new QFormLayout;
    m_name = new QLineEdit(name);
    m_name->setObjectName(QStringLiteral("businessNameEdit"));
    m_name->setPlaceholderText(QStringLiteral("e.g. Mama Fua General Store"));
    form->addRow(QStringLiteral("Business Name:"), m_name);
    layout->addLayout(form);
    layout->addStretch();
    // The asterisk marks the field mandatory, which makes Qt ask isComplete() again as the text
    // changes. Without it the Next button would not follow the typing.
    registerField(QStringLiteral("businessName*"), m_name);
}

// Replaces Qt's own test for mandatory fields, which wants a value different from the initial one
// and would hold up a user whose name is already filled in. It uses the same rule as
// Onboarding::apply, so a name accepted here is not refused at the end.
bool WelcomePage::isComplete() const
{
    return Onboarding::isAcceptableName(m_name->text());
}

bool WelcomePage::validatePage()
{
    return isComplete();
}

TaxPage::TaxPage(const OnboardingValues& start, QWidget* parent)
    : QWizardPage(parent)
{
    setTitle(QStringLiteral("Tax Configuration"));
    setSubTitle(QStringLiteral("Set up tax for your sales (you can change this later in Settings)."));
    auto* layout = new QVBoxLayout(this);
    m_taxEnabled = new QCheckBox(QStringLiteral("Enable Tax on Sales"));
    layout->addWidget(m_taxEnabled);

    auto* form = new QFormLayout;
    m_rate = new QDoubleSpinBox;
    // The range is set before the value because the spin box clamps to its current range, whose
    // default maximum is 99.99; a stored 100 would otherwise be cut.
    m_rate->setRange(0.0, 100.0);
    m_rate->setDecimals(2);
    m_rate->setSuffix(QStringLiteral(" %"));
    m_rate->setValue(start.taxRatePercent);
    form->addRow(QStringLiteral("Tax Rate:"), m_rate);
    m_label = new QLineEdit(start.taxLabel);
    m_label->setObjectName(QStringLiteral("taxLabelEdit"));
    form->addRow(QStringLiteral("Tax Label:"), m_label);
    m_inclusive = new QCheckBox(QStringLiteral("Prices already include tax (tax-inclusive pricing)"));
    m_inclusive->setChecked(start.taxInclusive);
    form->addRow(QString(), m_inclusive);
    layout->addLayout(form);
    layout->addStretch();

    registerField(QStringLiteral("taxEnabled"), m_taxEnabled);
    // Qt has no built-in field support for QDoubleSpinBox, so the property to read and its change
    // signal are named here.
    registerField(QStringLiteral("taxRate"), m_rate, "value", SIGNAL(valueChanged(double)));
    registerField(QStringLiteral("taxLabel"), m_label);
    registerField(QStringLiteral("taxInclusive"), m_inclusive);

    connect(m_taxEnabled, &QCheckBox::toggled, this, &TaxPage::onTaxEnabledChanged);
    m_taxEnabled->setChecked(start.taxEnabled);
    // toggled fires only when the state changes. A new check box is already off, so with tax off
    // the line above emits nothing and this call disables the inputs.
    onTaxEnabledChanged(start.taxEnabled);
}

// Disabling does not clear the inputs, so values() still returns their rate, label and pricing
// choice when tax is off.
void TaxPage::onTaxEnabledChanged(bool enabled)
{
    m_rate->setEnabled(enabled);
    m_label->setEnabled(enabled);
    m_inclusive->setEnabled(enabled);
}

DonePage::DonePage(QWidget* parent)
    : QWizardPage(parent)
{
    setTitle(QStringLiteral("You're all set!"));
    setSubTitle(QStringLiteral("QuorvanePOS is ready to use."));
    auto* layout = new QVBoxLayout(this);
    m_summary = new QLabel;
    m_summary->setObjectName(QStringLiteral("summaryLabel"));
    m_summary->setWordWrap(true);
    // The format is fixed as rich text, so the name must arrive HTML-escaped, as summaryHtml
    // delivers it.
    m_summary->setTextFormat(Qt::RichText);
    layout->addWidget(m_summary);
    auto* later = new QLabel(QStringLiteral(
        "You can update your business name, tax settings, receipt footer, and more at any time from the Settings menu."));
    later->setWordWrap(true);
    layout->addWidget(later);
    layout->addStretch();
}

// Qt calls this when the page is reached with Next, so going back to change the name and coming
// forward again refreshes the greeting.
void DonePage::initializePage()
{
    // Rich text folds the line breaks; the greeting keeps its blank line.
    QString html = Onboarding::summaryHtml(field(QStringLiteral("businessName")).toString());
    m_summary->setText(html.replace(QLatin1Char('\n'), QStringLiteral("<br>")));
}
