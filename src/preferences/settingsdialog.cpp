/*
 * Builds the Preferences window: a searchable list of pages beside a stack of scrollable forms,
 * where row N of the list matches widget N of the stack. Stored values travel through
 * Preferences::load() and showForm() into the widgets, and back through form(),
 * Preferences::check() and save(). The printer and eTIMS fields are filled separately, once, while
 * the window is being built. Change tracking is connected after the first load, so that loading
 * marks nothing, and reject() asks about marked pages before closing. The launcher buttons only
 * emit openRequested().
 */
#include "preferences/settingsdialog.h"

#include "access/countrypack.h"
#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "accounting/payroll.h"
#include "accounting/statutoryratesform.h"
#include "app/colorscheme.h"
#include "app/plainmessage.h"
#include "app/uilanguage.h"
#include "etims/etimscatalog.h"
#include "etims/etimsitemsdialog.h"
#include "etims/etimsqueuedialog.h"
#include "etims/etimsservice.h"
#include "messaging/whatsappmanager.h"
#include "output/receiptprinter.h"
#include "access/secretstore.h"
#include "preferences/secretfield.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

const char kGroupStyle[] = "QGroupBox { font-size: 11pt; }";
// Without a selector the rule applies to the check box it is set on, so its text keeps a normal
// weight even if the application style asks for bold.
const char kCheckStyle[] = "font-weight: normal;";

QGroupBox* group(const QString& title, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    box->setStyleSheet(QLatin1String(kGroupStyle));
    return box;
}

// Creates the form as the box's own layout, so call it once per group box: a widget takes only one
// layout. With wrap set, a field that does not fit beside its label moves below it, which suits
// groups with long inputs or hints.
QFormLayout* formOf(QGroupBox* box, bool wrap = false)
{
    auto* form = new QFormLayout(box);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (wrap)
        form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    return form;
}

QCheckBox* check(const QString& text, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setStyleSheet(QLatin1String(kCheckStyle));
    return box;
}

// Word wrap matters because addPage() turns the horizontal scroll bar off: a long text on one line
// would make the page wider than the window can show.
QLabel* note(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// A help text in the theme's secondary text colour, never a fixed grey that
// vanishes on the dark theme (its links are coloured by colourLinks()).
QLabel* hint(const QString& text, QWidget* parent)
{
    QLabel* label = note(text, parent);
    // The property is set before the label is first shown, so the style picks it up without a
    // repolish.
    label->setProperty("kind", QStringLiteral("secondary"));
    return label;
}

QLineEdit* line(const QString& placeholder, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setPlaceholderText(placeholder);
    return edit;
}

QVBoxLayout* pageLayout(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(12);
    return layout;
}

// Selects the item whose data equals the given value. findData() returns -1 for a value the combo
// does not offer, and the first item is then used. The order in which a combo is filled therefore
// decides its fallback: decimals fall back to 2, the number format to plain and the theme to
// Light.
void selectData(QComboBox* combo, const QVariant& data)
{
    const int index = combo->findData(data);
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

// Turns basis points into a percentage without trailing zeros: 1600 gives 16, 250 gives 2.5 and
// 1275 gives 12.75. Dividing by 100.0 rather than 100 keeps the fraction.
QString percentText(int bp)
{
    return QString::number(bp / 100.0, 'g', 6);
}

} // namespace

// The order of the calls matters. setupUi() creates the widgets the other steps use, both fill
// steps run before watchChanges() so that loading marks no page as changed, and colourLinks()
// needs the labels to exist. The settings manager is not created here and is used for as long as
// the dialog lives, so it must outlive the dialog.
SettingsDialog::SettingsDialog(SettingsManager* settingsManager, QWidget* parent)
    : BaseDialog(QStringLiteral("Preferences"), parent, QSize(960, 780), QSize(760, 520))
    , manager(settingsManager)
{
    setupUi();
    fillPrinter();
    loadCurrentValues();
    watchChanges();
    colourLinks();
    // After the main window has restyled the application for the theme.
    connect(ThemeManager::instance(), &ThemeManager::themeChanged, this, &SettingsDialog::colourLinks,
            Qt::QueuedConnection);
    // 780 px is taller than a 768-line screen: open no larger than it.
    if (QScreen* screen = this->screen()) {
        // The margin keeps the window a little smaller than the free area. With 1366 x 728
        // available, room is 1350 x 680 and a 960 x 780 window becomes 960 x 680. expandedTo()
        // comes last, so a very small screen cannot push the size under the minimum.
        const QSize room = screen->availableGeometry().size() - QSize(16, 48);
        resize(size().boundedTo(room).expandedTo(minimumSize()));
    }
}

// Lays out the frame of the window and then adds the pages. The order of the addPage() calls is
// the order shown, and it fixes each page's index, which the list, the stack and dirtyPages share.
// The page switching and search handlers are connected after the pages are in, so filling the list
// triggers neither.
void SettingsDialog::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->setContentsMargins(15, 15, 15, 15);
    auto* title = new QLabel(QStringLiteral("Preferences"), this);
    title->setProperty("role", QStringLiteral("sectionTitle"));
    title->setStyleSheet(QStringLiteral("padding: 6px 0;"));
    layout->addWidget(title);
    // Adds the rule at the point of the call, so the first call puts it under the title and the
    // second one between the body and the footer.
    const auto hline = [this, layout] {
        auto* rule = new QFrame(this);
        rule->setFrameShape(QFrame::HLine);
        rule->setProperty("role", QStringLiteral("hline"));
        layout->addWidget(rule);
    };
    hline();

    auto* body = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    searchEdit = new QLineEdit(this);
    searchEdit->setObjectName(QStringLiteral("searchEdit"));
    searchEdit->setPlaceholderText(QStringLiteral("Search settings..."));
    searchEdit->setClearButtonEnabled(true);
    pageList = new QListWidget(this);
    pageList->setObjectName(QStringLiteral("pageList"));
    pageList->setFixedWidth(200);
    pageList->setProperty("textScale", QStringLiteral("md"));
    pageList->setStyleSheet(QStringLiteral("QListWidget::item { padding: 9px 12px; }QListWidget::item:selected { "
                                           "background: palette(highlight); color: palette(highlighted-text); }"));
    left->addWidget(searchEdit);
    left->addWidget(pageList, 1);
    pageStack = new QStackedWidget(this);
    body->addLayout(left);
    body->addWidget(pageStack, 1);
    layout->addLayout(body, 1);
    hline();

    auto* reset = new QPushButton(QStringLiteral("Reset Defaults"), this);
    reset->setObjectName(QStringLiteral("resetButton"));
    reset->setToolTip(QStringLiteral("Reset the fields to their default values"));
    // save() is bound to this button as a plain slot and decides for itself whether the window
    // closes: it calls accept() only when nothing failed.
    QPushButton* saveButton = addFooter(layout, QStringLiteral("Save Settings"), Cancel, {reset});
    saveButton->setObjectName(QStringLiteral("saveButton"));
    connect(saveButton, &QPushButton::clicked, this, &SettingsDialog::save);
    connect(reset, &QPushButton::clicked, this, &SettingsDialog::resetToDefaults);

    addPage(QStringLiteral("Business"), buildBusinessTab());
    addPage(QStringLiteral("Tax"), buildTaxTab());
    addPage(QStringLiteral("Statutory"), buildStatutoryTab());
    addPage(QStringLiteral("Receipt"), buildReceiptTab());
    addPage(QStringLiteral("Payments"),
            buildLauncherPage(QStringLiteral("Take M-Pesa and card payments at the till. Enter your own Safaricom Daraja "
                                             "details, or your Paystack key, so customer payments land in your account, "
                                             "and send a KSh 1 test prompt. This is saved by that tool itself, not by "
                                             "the Save button below. The discount PIN is under Security."),
                              {{QStringLiteral("M-Pesa / Paystack setup..."), QStringLiteral("mpesa")}}));
    // The schedules button belongs to another tool, so it sits in a wrapper around the built page
    // instead of in it. The wrapper drops its margins because the inner page has its own. Search
    // and change tracking still reach the inner fields, since findChildren() descends through all
    // levels.
    auto* messaging = new QWidget(this);
    auto* messagingLayout = new QVBoxLayout(messaging);
    messagingLayout->setContentsMargins(0, 0, 0, 0);
    messagingLayout->addWidget(buildMessagingTab());
    auto* schedules = new QPushButton(QStringLiteral("Message schedules..."), messaging);
    schedules->setToolTip(QStringLiteral("Reports sent to your phone on a schedule (saved by that tool itself)"));
    connect(schedules, &QPushButton::clicked, this, [this] { emit openRequested(QStringLiteral("schedules")); });
    messagingLayout->addWidget(schedules, 0, Qt::AlignLeft);
    addPage(QStringLiteral("Messaging"), messaging);
    addPage(QStringLiteral("Loyalty"), buildLoyaltyTab());
    addPage(QStringLiteral("Security"), buildSecurityTab());
    // The page depends on the stored country and on a running service at the moment the window is
    // built, so choosing Kenya in the combo does not add it to an open window. Without the page
    // buildEtimsTab() never runs, which is why save() and refreshEtimsStatus() test the eTIMS
    // pointers before using them.
    if (manager->settings().country == QLatin1String("KE") && EtimsService::current())
        addPage(QStringLiteral("KRA eTIMS"), buildEtimsTab());
    addPage(QStringLiteral("Hardware"),
            buildLauncherPage(QStringLiteral("Equipment for this till. Pairing a phone as a barcode scanner, and joining "
                                             "this till to a hub or running as one (Multi-Terminal), are set up here. The "
                                             "receipt printer is under Receipt."),
                              {{QStringLiteral("Mobile scanner..."), QStringLiteral("scanner")},
                               {QStringLiteral("Terminal mode..."), QStringLiteral("terminal")}}));
    addPage(QStringLiteral("Appearance"), buildAppearancePage());

    connect(pageList, &QListWidget::currentRowChanged, pageStack, &QStackedWidget::setCurrentIndex);
    connect(searchEdit, &QLineEdit::textChanged, this, &SettingsDialog::filterPages);
    searchEdit->installEventFilter(this);
    // Selecting the first row after the connection is made keeps the list and the stack in step
    // from the start.
    pageList->setCurrentRow(0);
}

// Handles Enter in the search box here and consumes it. Passed on, the key would reach the dialog,
// where Enter presses the default button, so a search could end in a save or a closed window. All
// other events go on to the base class.
bool SettingsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == searchEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            filterPages(searchEdit->text());
            return true;
        }
    }
    return BaseDialog::eventFilter(watched, event);
}

// Rich text draws its links in the palette's link colours, so each label with an anchor gets the
// theme's info colour for both visited and unvisited links. The test for an anchor tag skips
// labels that have none. Runs once at the start and again after a theme change, through the queued
// connection made in the constructor.
void SettingsDialog::colourLinks()
{
    const QColor link(colorSchemeFor(ThemeManager::instance()->theme()).info);
    for (QLabel* label : findChildren<QLabel*>()) {
        if (!label->text().contains(QLatin1String("<a ")))
            continue;
        // Starts from the label's own palette, so its other colours stay as they are.
        QPalette palette = label->palette();
        palette.setColor(QPalette::Link, link);
        palette.setColor(QPalette::LinkVisited, link);
        label->setPalette(palette);
    }
}

// Adds one list row and one stack widget together; the other methods rely on both having the same
// index. The plain name is also kept under Qt::UserRole because markDirty() changes the visible
// text, and a lookup for "Tax" must still succeed when the row reads "Tax  •".
void SettingsDialog::addPage(const QString& name, QWidget* page)
{
    auto* row = new QListWidgetItem(name, pageList);
    row->setData(Qt::UserRole, name);
    auto* scroll = new QScrollArea(pageStack);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the page. What pageStack->widget() returns later is
    // therefore the scroll area, and code that looks for fields has to search its descendants.
    scroll->setWidget(page);
    pageStack->addWidget(scroll);
}

QWidget* SettingsDialog::buildBusinessTab()
{
    auto* page = new QWidget(this);
    QVBoxLayout* layout = pageLayout(page);

    QGroupBox* identity = group(QStringLiteral("Business Identity"), page);
    QFormLayout* identityForm = formOf(identity, true);
    businessName = line(QStringLiteral("e.g. The Corner Café"), identity);
    address = line(QStringLiteral("Street, City, Country"), identity);
    phone = line(QStringLiteral("+1 555 000 0000"), identity);
    email = line(QStringLiteral("hello@cornercafe.example"), identity);
    website = line(QStringLiteral("www.cornercafe.example"), identity);
    taxId = line(QStringLiteral("KRA PIN, VAT number... (printed on receipts)"), identity);
    businessName->setObjectName(QStringLiteral("businessName"));
    identityForm->addRow(QStringLiteral("Business Name:"), businessName);
    identityForm->addRow(QStringLiteral("Address:"), address);
    identityForm->addRow(QStringLiteral("Phone:"), phone);
    identityForm->addRow(QStringLiteral("Email:"), email);
    identityForm->addRow(QStringLiteral("Website:"), website);
    identityForm->addRow(QStringLiteral("Tax / VAT no.:"), taxId);
    layout->addWidget(identity);

    QGroupBox* currency = group(QStringLiteral("Currency"), page);
    QFormLayout* currencyForm = formOf(currency);
    currencySymbol = line(QStringLiteral("KSh"), currency);
    // The limit also applies to text set by code: a longer symbol from a form or a country pack is
    // cut to four characters.
    currencySymbol->setMaxLength(4);
    currencySymbol->setFixedWidth(70);
    currencyCode = line(QStringLiteral("KES"), currency);
    currencyCode->setMaxLength(5);
    currencyCode->setFixedWidth(80);
    // The item data, not the label or the position, is what form() reads and selectData() looks
    // for. Labels may be reworded, but the data values must go on matching the stored ones. The
    // same holds for the number format below.
    currencyDecimals = new QComboBox(currency);
    currencyDecimals->addItem(QStringLiteral("2 (e.g. 1234.50)"), 2);
    currencyDecimals->addItem(QStringLiteral("0 (whole units, e.g. JPY, UGX)"), 0);
    currencyDecimals->addItem(QStringLiteral("3 (display only; keeps 0.01 precision)"), 3);
    numberFormat = new QComboBox(currency);
    numberFormat->addItem(QStringLiteral("1234.56"), QStringLiteral("plain"));
    numberFormat->addItem(QStringLiteral("1,234.56"), QStringLiteral("us"));
    numberFormat->addItem(QStringLiteral("1.234,56"), QStringLiteral("eu"));
    numberFormat->addItem(QStringLiteral("1 234,56"), QStringLiteral("space"));
    numberFormat->addItem(QStringLiteral("1'234.56"), QStringLiteral("swiss"));
    symbolAfter = check(QStringLiteral("Show the symbol after the amount (1.234,56 €)"), currency);
    currencyForm->addRow(QStringLiteral("Symbol:"), currencySymbol);
    currencyForm->addRow(QStringLiteral("Code:"), currencyCode);
    currencyForm->addRow(QStringLiteral("Decimals:"), currencyDecimals);
    currencyForm->addRow(QStringLiteral("Number format:"), numberFormat);
    currencyForm->addRow(QString(), symbolAfter);
    layout->addWidget(currency);

    QGroupBox* countryBox = group(QStringLiteral("Country"), page);
    QFormLayout* countryForm = formOf(countryBox);
    country = new QComboBox(countryBox);
    country->setObjectName(QStringLiteral("country"));
    for (const CountryPack& pack : countryPacks())
        country->addItem(pack.name, pack.code);
    // Must stay the last item: showForm() selects the last index for a country code the list does
    // not hold.
    country->addItem(QStringLiteral("Other / not listed"), QString());
    applyCountryButton = new QPushButton(QStringLiteral("Apply country defaults"), countryBox);
    countryInfo = note(QString(), countryBox);
    countryInfo->setTextFormat(Qt::RichText);
    language = new QComboBox(countryBox);
    for (const UiLanguage::Entry& entry : UiLanguage::available())
        language->addItem(entry.name, entry.code);
    countryForm->addRow(QStringLiteral("Country:"), country);
    countryForm->addRow(QString(), applyCountryButton);
    countryForm->addRow(QString(), countryInfo);
    countryForm->addRow(QStringLiteral("Language:"), language);
    countryForm->addRow(QString(), note(QStringLiteral("This machine's display language — a per-till setting, not "
                                                       "business data, so it isn't affected by restoring a database "
                                                       "backup. Takes effect after restarting the app."),
                                        countryBox));
    // currentIndexChanged also fires when showForm() selects the stored country, so the button and
    // the note follow a load as well as the user.
    connect(country, &QComboBox::currentIndexChanged, this, &SettingsDialog::refreshCountry);
    connect(applyCountryButton, &QPushButton::clicked, this, &SettingsDialog::applyCountryDefaults);
    layout->addWidget(countryBox);

    QGroupBox* cloud = group(QStringLiteral("Cloud Backup"), page);
    QFormLayout* cloudForm = formOf(cloud);
    cloudBackup = check(QStringLiteral("Also push the nightly backup off-site"), cloud);
    cloudForm->addRow(QStringLiteral("Cloud Backup:"), cloudBackup);
    cloudForm->addRow(QString(), note(QStringLiteral("The local backup (File > Backup Now) always happens regardless "
                                                     "of this — this just also uploads a copy so a lost or stolen till "
                                                     "isn't a lost database."),
                                      cloud));
    layout->addWidget(cloud);
    layout->addStretch();
    // The combo chose its first item while it was being filled, before the signal was connected,
    // so the button and the note are brought up to date by hand.
    refreshCountry();
    return page;
}

// Looks up the pack for the selected code and adapts the button and the note to it. Without a pack
// the button is disabled. The pack's notes are escaped before they go between the tags, so a '<'
// or '&' in them is shown as text and cannot break the markup.
void SettingsDialog::refreshCountry()
{
    const CountryPack* pack = findCountryPack(country->currentData().toString());
    applyCountryButton->setEnabled(pack != nullptr);
    if (pack) {
        applyCountryButton->setText(QStringLiteral("Apply %1 defaults").arg(pack->name));
        countryInfo->setText(QStringLiteral("<b>Payments:</b> %1<br><b>Accounting:</b> %2")
                                 .arg(pack->paymentsNote.toHtmlEscaped(), pack->accountingNote.toHtmlEscaped()));
    } else {
        applyCountryButton->setText(QStringLiteral("Apply country defaults"));
        countryInfo->setText(QStringLiteral("No country defaults for this choice. Payroll's statutory deductions only "
                                            "run for Kenya; everything else works anywhere."));
    }
}

// Copies a country pack into the widgets of the Business and Tax pages after a confirmation.
// Nothing is stored here: the values take the normal way through form() and save(), and each field
// that changes marks its page as edited. The lookup is repeated and tested for null rather than
// relying on the button being disabled.
void SettingsDialog::applyCountryDefaults()
{
    const CountryPack* pack = findCountryPack(country->currentData().toString());
    if (!pack)
        return;
    // All three values go into one arg() call, so a percent sign inside one of them is not taken
    // for a place marker. The % after %3 is literal text: 1600 basis points read as "16%".
    const QString question = QStringLiteral("This fills in the currency (%1), number format, %2 name and rate (%3%), and "
                                            "whether prices include tax. Nothing is saved until you press Save. Continue?")
                                 .arg(pack->currencyCode, pack->taxLabel, percentText(pack->defaultRateBp));
    if (plainMessage(this, QMessageBox::Question, QStringLiteral("Apply %1 defaults").arg(pack->name), question,
                     QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    currencySymbol->setText(pack->currencySymbol);
    currencyCode->setText(pack->currencyCode);
    selectData(currencyDecimals, pack->currencyDecimals);
    selectData(numberFormat, pack->numberFormat);
    symbolAfter->setChecked(pack->currencySymbolAfter);
    taxEnabled->setChecked(pack->taxEnabled);
    taxLabel->setText(pack->taxLabel);
    // Packs hold basis points and the spin box holds percent, so 1600 becomes 16.00.
    taxRate->setValue(pack->defaultRateBp / 100.0);
    taxInclusive->setChecked(pack->taxInclusive);
    // Only the hint in the empty field changes; a tax number already typed is kept.
    taxId->setPlaceholderText(pack->taxIdLabel);
    QStringList rates;
    for (const TaxClass& tax : pack->taxClasses)
        rates.append(QStringLiteral("%1 %2%").arg(tax.name, percentText(tax.rateBp)));
    plainMessage(this, QMessageBox::Information, QStringLiteral("Defaults applied"),
                 QStringLiteral("The forms are filled in. Review the Tax tab, then press Save.\n\nProducts use the "
                                "default rate unless you set their own in the Tax % column of Inventory > Manage "
                                "Inventory. Rates in %1: %2.")
                     .arg(pack->name, rates.join(QStringLiteral(", "))));
}

QWidget* SettingsDialog::buildTaxTab()
{
    auto* page = new QWidget(this);
    QVBoxLayout* layout = pageLayout(page);
    QGroupBox* config = group(QStringLiteral("Tax Configuration"), page);
    QFormLayout* form = formOf(config, true);
    taxEnabled = check(QStringLiteral("Enable tax on sales"), config);
    taxLabel = line(QStringLiteral("VAT / GST / Sales Tax"), config);
    taxRate = new QDoubleSpinBox(config);
    // The range and the two decimals bound what form() can read back: setValue() clamps to 0 to
    // 100 and rounds to 0.01, which is one basis point.
    taxRate->setRange(0, 100);
    taxRate->setDecimals(2);
    taxRate->setSuffix(QStringLiteral(" %"));
    taxRate->setSingleStep(0.5);
    taxRate->setFixedWidth(110);
    taxInclusive = check(QStringLiteral("Prices already include tax (tax-inclusive pricing)"), config);
    form->addRow(QStringLiteral("Tax:"), taxEnabled);
    form->addRow(QStringLiteral("Tax Label:"), taxLabel);
    form->addRow(QStringLiteral("Tax Rate:"), taxRate);
    form->addRow(QStringLiteral("Mode:"), taxInclusive);
    form->addRow(QString(), hint(QStringLiteral("<i>Tax-exclusive: tax is added on top of the displayed "
                                                "price.<br>Tax-inclusive: displayed prices already contain tax — tax is "
                                                "extracted for reporting.</i>"),
                                 config));
    layout->addWidget(config);
    QGroupBox* preview = group(QStringLiteral("Preview"), page);
    auto* previewLayout = new QVBoxLayout(preview);
    auto* example = new QLabel(QStringLiteral("Example: item priced at %1").arg(formatMoney(1000)), preview);
    example->setProperty("kind", QStringLiteral("secondary"));
    previewLayout->addWidget(example);
    layout->addWidget(preview);
    layout->addStretch();
    connect(taxEnabled, &QCheckBox::toggled, this, &SettingsDialog::onTaxEnabledChanged);
    return page;
}

// Changes only whether the fields can be edited. The label, rate and mode keep their values while
// tax is off and form() still reads them, so turning tax off and on again loses nothing. Runs from
// the toggled signal and directly from showForm().
void SettingsDialog::onTaxEnabledChanged(bool checked)
{
    taxRate->setEnabled(checked);
    taxLabel->setEnabled(checked);
    taxInclusive->setEnabled(checked);
}

QWidget* SettingsDialog::buildStatutoryTab()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    QLabel* intro = note(QStringLiteral("Statutory payroll variables used to compute payslips (PAYE, NSSF, SHIF, Housing "
                                        "Levy). These take effect when you save this dialog."),
                         page);
    intro->setProperty("kind", QStringLiteral("secondary"));
    layout->addWidget(intro);
    // The form looks after its own fields, and the dialog exchanges whole sets of rates with it:
    // loadCurrentValues() calls setRates(), and save() calls validate() before harvest().
    statutoryForm = new StatutoryRatesForm(page);
    layout->addWidget(statutoryForm);
    layout->addStretch();
    return page;
}

// Mixes two kinds of setting. The printer choices belong to this till and travel as a
// PrinterConfig, through fillPrinter() and printerConfigFromUi(). The receipt option, the footer
// and the SMTP fields are shown by showForm() with the rest of the form.
QWidget* SettingsDialog::buildReceiptTab()
{
    auto* page = new QWidget(this);
    QVBoxLayout* layout = pageLayout(page);

    QGroupBox* options = group(QStringLiteral("Receipt Options"), page);
    printReceipt = check(QStringLiteral("Auto-show receipt preview on checkout"), options);
    formOf(options)->addRow(QStringLiteral("Receipts:"), printReceipt);
    layout->addWidget(options);

    QGroupBox* footer = group(QStringLiteral("Receipt Footer Message"), page);
    auto* footerLayout = new QVBoxLayout(footer);
    receiptFooter = new QPlainTextEdit(footer);
    receiptFooter->setFixedHeight(100);
    receiptFooter->setPlaceholderText(QStringLiteral("e.g. Thank you for your visit! Follow us @cornercafe"));
    footerLayout->addWidget(receiptFooter);
    footerLayout->addWidget(hint(QStringLiteral("<i>Appears at the bottom of every receipt.</i>"), footer));
    layout->addWidget(footer);

    QGroupBox* printer = group(QStringLiteral("Receipt Printer (this till)"), page);
    QFormLayout* printerForm = formOf(printer);
    printerMode = new QComboBox(printer);
    printerMode->setObjectName(QStringLiteral("printerMode"));
    printerMode->addItem(QStringLiteral("PDF only (saved to Documents/QuorvanePOS/Receipts)"), QStringLiteral("pdf"));
    printerMode->addItem(QStringLiteral("Thermal receipt printer (ESC/POS)"), QStringLiteral("thermal"));
    printerMode->addItem(QStringLiteral("Standard printer (A4 or driver-based roll printer)"), QStringLiteral("standard"));
    printerLink = new QComboBox(printer);
    printerLink->setObjectName(QStringLiteral("printerLink"));
    printerLink->addItem(QStringLiteral("USB / installed Windows printer"), QStringLiteral("windows"));
    printerLink->addItem(QStringLiteral("Serial (COM) port"), QStringLiteral("serial"));
    printerLink->addItem(QStringLiteral("Network printer (IP address)"), QStringLiteral("network"));
    printerName = new QComboBox(printer);
    // Editable so that a printer missing from the list can still be named. fillPrinter() also puts
    // the stored name in as text, whether or not it is listed, so the value has to be read with
    // currentText() and not through an index. The COM port works the same way.
    printerName->setEditable(true);
    printerName->addItems(availableWindowsPrinters());
    comPort = new QComboBox(printer);
    comPort->setEditable(true);
    comPort->addItems(availableComPorts());
    baud = new QSpinBox(printer);
    baud->setRange(1200, 921600);
    baud->setValue(9600);
    printerHost = line(QStringLiteral("192.168.1.50"), printer);
    printerPort = new QSpinBox(printer);
    printerPort->setRange(1, 65535);
    printerPort->setValue(9100);
    paperWidth = new QComboBox(printer);
    paperWidth->setObjectName(QStringLiteral("paperWidth"));
    // The data is the number of characters in a line, which becomes PrinterConfig::columns.
    // fillPrinter() adds an item of its own when another width is stored.
    paperWidth->addItem(QStringLiteral("58 mm paper (32 characters)"), 32);
    paperWidth->addItem(QStringLiteral("80 mm paper (42 characters)"), 42);
    paperWidth->addItem(QStringLiteral("80 mm paper, small font (48 characters)"), 48);
    alsoPdf = check(QStringLiteral("Also keep a PDF copy of every receipt"), printer);
    cutPaper = check(QStringLiteral("Cut the paper after each receipt"), printer);
    openDrawer = check(QStringLiteral("Open the cash drawer on cash sales"), printer);
    auto* testPage = new QPushButton(QStringLiteral("Print test page"), printer);
    printerForm->addRow(QStringLiteral("Print receipts to:"), printerMode);
    printerForm->addRow(QStringLiteral("Connection:"), printerLink);
    printerForm->addRow(QStringLiteral("Printer:"), printerName);
    printerForm->addRow(QStringLiteral("COM port:"), comPort);
    printerForm->addRow(QStringLiteral("Baud rate:"), baud);
    printerForm->addRow(QStringLiteral("Printer address:"), printerHost);
    printerForm->addRow(QStringLiteral("Port:"), printerPort);
    printerForm->addRow(QStringLiteral("Paper width:"), paperWidth);
    printerForm->addRow(QString(), alsoPdf);
    printerForm->addRow(QString(), cutPaper);
    printerForm->addRow(QString(), openDrawer);
    printerForm->addRow(QString(), testPage);
    layout->addWidget(printer);
    // Both combos lead to the same slot, because whether a connection field is usable depends on
    // the mode and the link together.
    connect(printerMode, &QComboBox::currentIndexChanged, this, &SettingsDialog::updatePrinterEnabling);
    connect(printerLink, &QComboBox::currentIndexChanged, this, &SettingsDialog::updatePrinterEnabling);
    connect(testPage, &QPushButton::clicked, this, &SettingsDialog::printTestPage);

    QGroupBox* smtp = group(QStringLiteral("Email Receipts (SMTP)"), page);
    QFormLayout* smtpForm = formOf(smtp);
    smtpHost = line(QStringLiteral("smtp.gmail.com"), smtp);
    smtpPort = new QSpinBox(smtp);
    smtpPort->setRange(1, 65535);
    smtpPort->setValue(587);
    smtpSecurity = new QComboBox(smtp);
    // The item position is the stored value: form() reads currentIndex() and showForm() sets it,
    // so the three entries must keep this order. Choosing one does not change the port field; the
    // numbers in the labels are only a reminder.
    smtpSecurity->addItems({QStringLiteral("None"), QStringLiteral("STARTTLS (587)"), QStringLiteral("SSL/TLS (465)")});
    smtpUsername = line(QStringLiteral("Usually your full email address"), smtp);
    smtpPassword = new SecretField(QStringLiteral("App password (not your login password)"), smtp);
    smtpPassword->setObjectName(QStringLiteral("smtpPassword"));
    smtpFrom = line(QStringLiteral("From address (defaults to business email)"), smtp);
    smtpForm->addRow(QStringLiteral("SMTP Host:"), smtpHost);
    smtpForm->addRow(QStringLiteral("Port:"), smtpPort);
    smtpForm->addRow(QStringLiteral("Security:"), smtpSecurity);
    smtpForm->addRow(QStringLiteral("Username:"), smtpUsername);
    smtpForm->addRow(QStringLiteral("Password:"), smtpPassword);
    smtpForm->addRow(QStringLiteral("From:"), smtpFrom);
    // A row made of a single widget spans both columns, which gives the hint the full width.
    smtpForm->addRow(hint(QStringLiteral("<i>Gmail/Outlook need an app password with 2-factor auth "
                                         "enabled.</i>"),
                          smtp));
    layout->addWidget(smtp);
    layout->addStretch();
    return page;
}

// Enables only the fields that the chosen mode and connection use. Thermal over the network, for
// example, leaves the address, port, width, cut and drawer usable and greys out the printer name,
// COM port and baud rate. Standard mode uses just the name, and PDF mode disables the extra PDF
// copy because a PDF is already its output. Disabled fields keep their values and are still read
// by printerConfigFromUi().
void SettingsDialog::updatePrinterEnabling()
{
    const QString mode = printerMode->currentData().toString();
    const QString link = printerLink->currentData().toString();
    const bool thermal = mode == QLatin1String("thermal");
    printerLink->setEnabled(thermal);
    printerName->setEnabled(mode == QLatin1String("standard") || (thermal && link == QLatin1String("windows")));
    comPort->setEnabled(thermal && link == QLatin1String("serial"));
    baud->setEnabled(thermal && link == QLatin1String("serial"));
    printerHost->setEnabled(thermal && link == QLatin1String("network"));
    printerPort->setEnabled(thermal && link == QLatin1String("network"));
    paperWidth->setEnabled(thermal);
    cutPaper->setEnabled(thermal);
    openDrawer->setEnabled(thermal);
    alsoPdf->setEnabled(mode != QLatin1String("pdf"));
}

// Reads the widgets as they stand, saved or not, so that the test page and save() share one
// conversion. The text fields are trimmed, since a stray space would become part of a printer name
// or an address.
PrinterConfig SettingsDialog::printerConfigFromUi() const
{
    PrinterConfig c;
    const QString mode = printerMode->currentData().toString();
    const QString link = printerLink->currentData().toString();
    c.mode = mode == QLatin1String("thermal") ? 1 : mode == QLatin1String("standard") ? 2 : 0;
    // The link codes do not follow the combo order: serial is 0, an installed printer 1 and the
    // network 2, while the combo lists the installed printer first. fillPrinter() holds the
    // reverse mapping, and the two must change together.
    c.link = link == QLatin1String("serial") ? 0 : link == QLatin1String("network") ? 2 : 1;
    c.printerName = printerName->currentText().trimmed();
    c.comPort = comPort->currentText().trimmed();
    c.host = printerHost->text().trimmed();
    c.baud = baud->value();
    c.port = printerPort->value();
    c.columns = paperWidth->currentData().toInt();
    c.alsoPdf = alsoPdf->isChecked();
    c.cut = cutPaper->isChecked();
    c.openDrawer = openDrawer->isChecked();
    return c;
}

// Tests the choices on the screen without saving them, so a setup can be tried first.
// printTestPage() reports the outcome by its return value, and error carries the text shown for a
// failure.
void SettingsDialog::printTestPage()
{
    ReceiptPrinter printer;
    QString error;
    if (printer.printTestPage(printerConfigFromUi(), &error))
        QMessageBox::information(this, QStringLiteral("Test page"), QStringLiteral("The test page was sent to the printer."));
    else
        plainMessage(this, QMessageBox::Warning, QStringLiteral("Test page failed"), error);
}

QWidget* SettingsDialog::buildMessagingTab()
{
    auto* page = new QWidget(this);
    QVBoxLayout* layout = pageLayout(page);

    QGroupBox* whatsapp = group(QStringLiteral("WhatsApp (Twilio)"), page);
    QFormLayout* whatsappForm = formOf(whatsapp, true);
    QLabel* twilioIntro = hint(QStringLiteral("<b>Configure Twilio WhatsApp for automated reports</b><br><i>"
                                              "Get credentials from: <a "
                                              "href='https://console.twilio.com'>console.twilio.com</a></i>"),
                               whatsapp);
    // Without this a click on the link would only emit linkActivated() and open no browser.
    twilioIntro->setOpenExternalLinks(true);
    whatsappForm->addRow(twilioIntro);
    twilioSid = line(QStringLiteral("ACxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"), whatsapp);
    twilioSid->setObjectName(QStringLiteral("twilioSid"));
    twilioToken = new SecretField(QStringLiteral("Your Twilio Auth Token"), whatsapp);
    twilioToken->setObjectName(QStringLiteral("twilioToken"));
    twilioNumber = line(QStringLiteral("whatsapp:+14155238886"), whatsapp);
    whatsappForm->addRow(QStringLiteral("Account SID:"), twilioSid);
    whatsappForm->addRow(QStringLiteral("Auth Token:"), twilioToken);
    whatsappForm->addRow(QStringLiteral("From Number:"), twilioNumber);
    whatsappForm->addRow(QString(),
                         hint(QStringLiteral("<i><b>Sandbox (Testing):</b> Use "
                                             "<code>whatsapp:+14155238886</code><br>Recipients must send 'join "
                                             "&lt;sandbox-name&gt;' to this number first.<br><br><b>Production:</b> "
                                             "Purchase a Twilio phone number (~$1-2/month)<br>Format: "
                                             "<code>whatsapp:+1234567890</code></i>"),
                              whatsapp));
    layout->addWidget(whatsapp);

    QGroupBox* sms = group(QStringLiteral("Africa's Talking SMS"), page);
    QFormLayout* smsForm = formOf(sms, true);
    QLabel* smsIntro = hint(QStringLiteral("<b>Ideal for Kenyan businesses</b><br><i>Sign up at <a "
                                           "href='https://africastalking.com'>africastalking.com</a> · ~KES 0.80/SMS · No "
                                           "monthly fees</i>"),
                            sms);
    smsIntro->setOpenExternalLinks(true);
    smsForm->addRow(smsIntro);
    africasTalkingKey = new SecretField(QStringLiteral("Your Africa's Talking API Key"), sms);
    africasTalkingKey->setObjectName(QStringLiteral("africasTalkingKey"));
    africasTalkingUsername = line(QStringLiteral("sandbox  (or your registered app username)"), sms);
    africasTalkingUsername->setObjectName(QStringLiteral("africasTalkingUsername"));
    africasTalkingSenderId = line(QStringLiteral("Optional registered sender ID"), sms);
    smsForm->addRow(QStringLiteral("API Key:"), africasTalkingKey);
    smsForm->addRow(QStringLiteral("Username:"), africasTalkingUsername);
    smsForm->addRow(QStringLiteral("Sender ID:"), africasTalkingSenderId);
    layout->addWidget(sms);

    QGroupBox* test = group(QStringLiteral("Test Configuration"), page);
    auto* testLayout = new QVBoxLayout(test);
    auto* testButton = new QPushButton(QStringLiteral("Send Test WhatsApp Message"), test);
    testButton->setStyleSheet(QStringLiteral("background:#25D366;color:white;padding:8px 15px;font-weight:bold;"));
    testLayout->addWidget(testButton);
    testLayout->addWidget(
        hint(QStringLiteral("<i>Sends a test WhatsApp message to verify Twilio configuration.</i>"), test));
    layout->addWidget(test);
    layout->addStretch();
    connect(testButton, &QPushButton::clicked, this, &SettingsDialog::testWhatsAppConnection);
    return page;
}

// Sends a real message with the account details on the screen, without saving them. The early
// returns all come before the sender is created, so an incomplete or cancelled test leaves nothing
// to clean up. The final result is reported through the sender's messageSent signal.
void SettingsDialog::testWhatsAppConnection()
{
    const QString sid = twilioSid->text().trimmed();
    const QString number = twilioNumber->text().trimmed();
    // A token typed now wins; otherwise the saved one is used for the test.
    const QString savedToken = SecretStore::decrypt(
        QSettings(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS")).value(QStringLiteral("twilio/token")).toString());
    const SecretEntry tokenEntry = twilioToken->entry();
    // Trimming comes before the test for empty values, so a token made only of spaces counts as
    // missing.
    const QString token = tokenEntry.resolve(savedToken).trimmed();
    if (sid.isEmpty() || token.isEmpty() || number.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Missing Configuration"),
                             QStringLiteral("Please fill in all WhatsApp fields before testing."));
        return;
    }
    bool ok = false;
    const QString phoneNumber = QInputDialog::getText(this, QStringLiteral("Test WhatsApp"),
                                                      QStringLiteral("Enter your phone number to receive a test message:\n"
                                                                     "(Include country code, e.g., +254712345678)"),
                                                      QLineEdit::Normal, QString(), &ok)
                                    .trimmed();
    // ok tells Cancel apart from OK, and an empty number is treated like Cancel, with no message.
    if (!ok || phoneNumber.isEmpty())
        return;
    // The sender has to live past this function, until messageSent arrives, so it is created on
    // the heap. Both the signal handler and the failed start release it, and as a child of the
    // dialog it is destroyed with the dialog if that goes first.
    auto* sender = new WhatsAppManager(this);
    sender->setTwilioAccountSid(sid);
    sender->setTwilioAuthToken(token);
    sender->setTwilioWhatsAppNumber(number);
    // Uses the country now selected on the Business page, even if it has not been saved yet.
    sender->setDialCode(Messaging::dialCodeForCountry(country->currentData().toString()));
    // Connected before sendMessage(), so that even an immediate result is not missed. The handler
    // uses deleteLater() because the sender is still in the middle of emitting this signal; a
    // plain delete would destroy it inside its own call.
    connect(sender, &MessageProvider::messageSent, this, [this, sender](bool sent, const QString& id, const QString& to) {
        sender->deleteLater();
        if (sent)
            plainMessage(this, QMessageBox::Information, QStringLiteral("Test Sent"),
                         QStringLiteral("Twilio accepted the message for %1.\nMessage ID: %2\n\nIf it doesn't arrive, make "
                                        "sure the recipient has joined the Twilio sandbox.")
                             .arg(to, id));
        else
            QMessageBox::warning(this, QStringLiteral("Test Failed"),
                                 QStringLiteral("Twilio rejected the test message. Check the Account SID, Auth Token and "
                                                "WhatsApp number, and that the recipient has joined the sandbox (send "
                                                "'join <sandbox-name>' to the sandbox number first)."));
    });
    // After a false return no result is waited for, so the sender is released here instead of in
    // the handler.
    if (!sender->sendMessage(phoneNumber, QStringLiteral("QuorvanePOS test message."), {})) {
        QMessageBox::warning(this, QStringLiteral("Test Failed"),
                             QStringLiteral("Could not start the test send. Check the configuration."));
        sender->deleteLater();
    }
}

QWidget* SettingsDialog::buildLoyaltyTab()
{
    auto* page = new QWidget(this);
    QVBoxLayout* layout = pageLayout(page);
    QGroupBox* earning = group(QStringLiteral("Points Earning"), page);
    QFormLayout* earningForm = formOf(earning);
    spendPerPoint = new QDoubleSpinBox(earning);
    spendPerPoint->setObjectName(QStringLiteral("spendPerPoint"));
    // setValue() clamps to this range. A stored value under 10 is therefore shown as 10, and
    // form() then reads 10.
    spendPerPoint->setRange(10, 100000);
    spendPerPoint->setDecimals(2);
    spendPerPoint->setSingleStep(10);
    spendPerPoint->setSuffix(QStringLiteral(" KSh"));
    spendPerPoint->setFixedWidth(130);
    earningForm->addRow(QStringLiteral("Spend per point:"), spendPerPoint);
    earningForm->addRow(QString(), hint(QStringLiteral("<i>Customer earns 1 point for every N KSh spent.</i>"), earning));
    layout->addWidget(earning);
    QGroupBox* redemption = group(QStringLiteral("Points Redemption"), page);
    QFormLayout* redemptionForm = formOf(redemption);
    centsPerPoint = new QSpinBox(redemption);
    centsPerPoint->setRange(1, 10000);
    centsPerPoint->setSuffix(QStringLiteral(" cents"));
    centsPerPoint->setFixedWidth(130);
    redemptionForm->addRow(QStringLiteral("Value per point:"), centsPerPoint);
    redemptionForm->addRow(QString(), hint(QStringLiteral("<i>Each redeemed point is worth N cents of "
                                                          "store credit.<br>E.g. 10 cents/pt means 100 pts = KSh 10.</i>"),
                                           redemption));
    layout->addWidget(redemption);
    layout->addStretch();
    return page;
}

QWidget* SettingsDialog::buildSecurityTab()
{
    auto* page = new QWidget(this);
    QVBoxLayout* layout = pageLayout(page);
    QGroupBox* pin = group(QStringLiteral("Discount PIN"), page);
    QFormLayout* pinForm = formOf(pin);
    requirePin = check(QStringLiteral("Require manager PIN to apply discounts"), pin);
    // Makes both PIN fields alike. The pattern has to accept an empty or partial number because
    // the validator judges the text while it is being typed. The finished pair is passed on by
    // form() and judged by Preferences::check().
    const auto pinField = [pin](const QString& placeholder, const char* name) {
        auto* edit = new QLineEdit(pin);
        edit->setObjectName(QLatin1String(name));
        edit->setEchoMode(QLineEdit::Password);
        edit->setPlaceholderText(placeholder);
        edit->setFixedWidth(160);
        // Up to four digits. A validator rather than an input mask: a mask's
        // blanks are echoed as four dots, so an empty field looked filled.
        edit->setMaxLength(4);
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), edit));
        return edit;
    };
    // showForm() leaves both PIN fields alone, so they start empty, and save() calls
    // setDiscountPin() only if something was typed.
    newPin = pinField(QStringLiteral("New PIN"), "newPin");
    confirmPin = pinField(QStringLiteral("Confirm PIN"), "confirmPin");
    pinForm->addRow(QStringLiteral("PIN Protection:"), requirePin);
    pinForm->addRow(QStringLiteral("New PIN:"), newPin);
    pinForm->addRow(QStringLiteral("Confirm PIN:"), confirmPin);
    pinForm->addRow(QString(), hint(QStringLiteral("<i>Leave PIN fields empty to keep the current PIN "
                                                   "unchanged.</i>"),
                                    pin));
    layout->addWidget(pin);
    QGroupBox* shifts = group(QStringLiteral("Shift Management"), page);
    auto* shiftsLayout = new QVBoxLayout(shifts);
    shiftsLayout->addWidget(hint(QStringLiteral("<i>Shifts are opened and closed from the Sales menu:<br>"
                                                "Sales &gt; Open Shift... and Sales &gt; Close Shift...</i>"),
                                 shifts));
    layout->addWidget(shifts);
    layout->addStretch();
    return page;
}

// Builds a page of text and buttons for tools that keep their own settings. Each button emits
// openRequested() with its key, and the receiver decides what to open. The key is captured by
// value, since the loop variable and the list of buttons are gone by the time of a click.
QWidget* SettingsDialog::buildLauncherPage(const QString& text, const QList<std::pair<QString, QString>>& buttons)
{
    auto* page = new QWidget(this);
    QVBoxLayout* layout = pageLayout(page);
    layout->addWidget(note(text, page));
    for (const auto& [caption, key] : buttons) {
        auto* button = new QPushButton(caption, page);
        button->setMinimumHeight(40);
        connect(button, &QPushButton::clicked, this, [this, key] { emit openRequested(key); });
        layout->addWidget(button, 0, Qt::AlignLeft);
    }
    layout->addStretch();
    return page;
}

// Fills its fields itself, from the configuration of the running service, while the page is being
// built. EtimsService::current() must not be null here; setupUi() tests that before the call.
// showForm() does not touch these fields and form() does not read them, so save() handles them on
// its own.
QWidget* SettingsDialog::buildEtimsTab()
{
    EtimsService* service = EtimsService::current();
    const EtimsConfig config = service->config();
    auto* page = new QWidget(this);
    QVBoxLayout* layout = pageLayout(page);
    QLabel* intro = note(QStringLiteral("KRA requires every business to issue tax invoices through eTIMS (Finance Act "
                                        "2023). QuorvanePOS files each sale and refund in the background through "
                                        "<b>DigiTax</b>, a KRA-licensed integrator. You need your own DigiTax account: "
                                        "paste its API key below. Selling is never held up: if DigiTax or the internet "
                                        "is down, invoices wait and are sent later."),
                         page);
    intro->setTextFormat(Qt::RichText);
    layout->addWidget(intro);
    QGroupBox* box = group(QStringLiteral("DigiTax connection"), page);
    QFormLayout* form = formOf(box);
    etimsEnabled = check(QStringLiteral("File this till's sales and refunds with KRA"), box);
    etimsEnabled->setObjectName(QStringLiteral("etimsEnabled"));
    etimsEnabled->setChecked(config.enabled);
    // The saved key is never put in the field; it says that one is saved.
    etimsKey = new SecretField(QStringLiteral("From your DigiTax dashboard: Integrations > API key"), box);
    etimsKey->setObjectName(QStringLiteral("etimsKey"));
    etimsKey->setEntry(SecretEntry{!config.apiKey.isEmpty(), QString(), false});
    etimsBusinessId = line(QStringLiteral("Filled in by Test connection"), box);
    etimsBusinessId->setToolTip(QStringLiteral("DigiTax's id for your business. It is part of the link customers can use "
                                               "to check a receipt."));
    etimsBusinessId->setText(config.businessId);
    etimsPrefix = new QLineEdit(config.invoicePrefix, box);
    etimsPrefix->setMaxLength(12);
    etimsPrefix->setToolTip(QStringLiteral("Put a different prefix on each till (QP, TILL2...) so their invoice numbers "
                                           "never clash."));
    etimsDefaultCode = new QLineEdit(config.defaultClassCode, box);
    etimsDefaultCode->setObjectName(QStringLiteral("etimsDefaultCode"));
    etimsDefaultCode->setMaxLength(10);
    etimsDefaultCode->setToolTip(QStringLiteral("The KRA classification code used for products that have no code of their "
                                                "own. 99010000 is a generic 'Goods' code."));
    form->addRow(QStringLiteral("eTIMS:"), etimsEnabled);
    form->addRow(QStringLiteral("API key:"), etimsKey);
    form->addRow(QStringLiteral("Business ID:"), etimsBusinessId);
    form->addRow(QStringLiteral("Invoice prefix:"), etimsPrefix);
    form->addRow(QStringLiteral("Default item code:"), etimsDefaultCode);
    layout->addWidget(box);

    auto* buttons = new QHBoxLayout;
    etimsTestButton = new QPushButton(QStringLiteral("Test connection"), page);
    auto* codes = new QPushButton(QStringLiteral("Product codes..."), page);
    codes->setToolTip(QStringLiteral("Set the KRA classification code and tax kind for each product"));
    auto* queue = new QPushButton(QStringLiteral("View queue..."), page);
    buttons->addWidget(etimsTestButton);
    buttons->addWidget(codes);
    buttons->addWidget(queue);
    buttons->addStretch();
    layout->addLayout(buttons);
    etimsStatus = note(QString(), page);
    etimsStatus->setObjectName(QStringLiteral("etimsStatus"));
    // Plain text, because the label also shows messages that come back from the connection test,
    // and characters that look like tags must appear as they are.
    etimsStatus->setTextFormat(Qt::PlainText);
    layout->addWidget(etimsStatus);
    layout->addStretch();

    connect(etimsTestButton, &QPushButton::clicked, this, &SettingsDialog::testEtimsConnection);
    // The default code is taken from the field as it stands, so one that is typed but not saved
    // already applies in this window, and an empty field gives 99010000. exec() blocks until the
    // window closes, which is why it can live on the stack.
    connect(codes, &QPushButton::clicked, this, [this] {
        const QString code = etimsDefaultCode->text().trimmed();
        EtimsItemsDialog items(QSqlDatabase::database(), code.isEmpty() ? QStringLiteral("99010000") : code, this);
        items.exec();
    });
    // The service is looked up again at the click, since the one found while building the page may
    // be gone by then. show() returns at once, so the window is created on the heap and deletes
    // itself when closed.
    connect(queue, &QPushButton::clicked, this, [this] {
        if (EtimsService* current = EtimsService::current()) {
            auto* window = new EtimsQueueDialog(current, this);
            window->setAttribute(Qt::WA_DeleteOnClose);
            window->show();
        }
    });
    // The queue can change while the dialog is open, so the status line follows the service's
    // signal. The direct call after it fills the line for the first time.
    connect(service, &EtimsService::changed, this, &SettingsDialog::refreshEtimsStatus);
    refreshEtimsStatus();
    return page;
}

// Composes one line from the filing state, the queue counts and, if it applies, the refused key.
// An empty inactiveReason() stands for active filing. With 3 waiting, 1 needing attention and 40
// accepted it reads "Filing is on.  3 waiting, 1 need attention, 40 filed with KRA."
void SettingsDialog::refreshEtimsStatus()
{
    EtimsService* service = EtimsService::current();
    if (!etimsStatus || !service)
        return;
    QString text = service->inactiveReason();
    if (text.isEmpty())
        text = QStringLiteral("Filing is on.");
    const EtimsQueueCounts counts = service->counts();
    text += QStringLiteral("  %1 waiting, %2 need attention, %3 filed with KRA.")
                .arg(QString::number(counts.waiting), QString::number(counts.attention), QString::number(counts.accepted));
    if (service->keyRefused())
        text += QStringLiteral("  DigiTax refused the saved API key.");
    etimsStatus->setText(text);
}

// Tries the key on the screen without storing it. The service's configuration is copied and only
// the key is replaced, so the prefix, the default code and the rest come from the running
// configuration and not from the fields. The button stays disabled until the answer comes, so a
// second test cannot be started meanwhile.
void SettingsDialog::testEtimsConnection()
{
    EtimsService* service = EtimsService::current();
    if (!service)
        return;
    EtimsConfig config = service->config();
    config.apiKey = etimsKey->entry().resolve(config.apiKey).trimmed();
    etimsTestButton->setEnabled(false);
    etimsStatus->setText(QStringLiteral("Contacting DigiTax..."));
    // The answer may come after the dialog is gone. The QPointer then reads null and the callback
    // returns before it touches a widget, where a captured this would dangle.
    const QPointer<SettingsDialog> self(this);
    service->testConnection(config, [self](bool ok, const QString& message, const QString& businessId) {
        if (!self)
            return;
        self->etimsTestButton->setEnabled(true);
        // A successful test puts the business ID into the field only; it is stored when save()
        // runs. An empty ID leaves the field as it was.
        if (ok && !businessId.isEmpty())
            self->etimsBusinessId->setText(businessId);
        self->etimsStatus->setText(message);
        if (!ok)
            plainMessage(self, QMessageBox::Warning, QStringLiteral("KRA eTIMS"), message);
    });
}

QWidget* SettingsDialog::buildAppearancePage()
{
    auto* page = new QWidget(this);
    QVBoxLayout* layout = pageLayout(page);
    QGroupBox* box = group(QStringLiteral("Theme (this till)"), page);
    theme = new QComboBox(box);
    theme->setObjectName(QStringLiteral("theme"));
    const QStringList names{QStringLiteral("Light"), QStringLiteral("Dark"), QStringLiteral("Classic (WinForms)"),
                            QStringLiteral("System Native"), QStringLiteral("Silver Glossy")};
    // Each item's data is its position in the list, and that number is cast to AppTheme when the
    // item is chosen. The names must therefore stand in the order of that enum's values.
    for (int i = 0; i < names.size(); ++i)
        theme->addItem(names.at(i), i);
    selectData(theme, int(ThemeManager::instance()->theme()));
    formOf(box)->addRow(QStringLiteral("Theme:"), theme);
    layout->addWidget(box);
    layout->addWidget(note(QStringLiteral("The interface language is on the Business page. Theme and language are stored on "
                                          "this PC and do not change other tills."),
                           page));
    layout->addStretch();
    // activated fires for a choice made by the user, not for the selectData() call above, so
    // opening the dialog does not set the theme again. A choice takes effect at once rather than
    // on Save, which is why watchChanges() leaves this page out.
    connect(theme, &QComboBox::activated, this, [this](int index) {
        ThemeManager::instance()->setTheme(static_cast<AppTheme>(theme->itemData(index).toInt()));
    });
    return page;
}

// Puts a whole form into the widgets. form() is the way back, so a new setting needs a line in
// both. The printer fields are filled by fillPrinter() instead, and the two PIN fields are not
// touched.
void SettingsDialog::showForm(const PreferencesForm& f)
{
    businessName->setText(f.businessName);
    address->setText(f.address);
    phone->setText(f.phone);
    email->setText(f.email);
    website->setText(f.website);
    taxId->setText(f.taxId);
    currencySymbol->setText(f.currencySymbol);
    currencyCode->setText(f.currencyCode);
    selectData(currencyDecimals, f.currencyDecimals);
    selectData(numberFormat, f.numberFormat);
    symbolAfter->setChecked(f.currencySymbolAfter);
    const int countryIndex = country->findData(f.country);
    // An unlisted code selects the last item, "Other / not listed". selectData() would not do
    // here: its fallback is the first item, which would turn an unknown country into a listed one.
    country->setCurrentIndex(countryIndex >= 0 ? countryIndex : country->count() - 1);
    selectData(language, f.language);
    cloudBackup->setChecked(f.cloudBackupEnabled);
    taxEnabled->setChecked(f.taxEnabled);
    taxLabel->setText(f.taxLabel);
    taxRate->setValue(f.taxRatePercent);
    taxInclusive->setChecked(f.taxInclusive);
    printReceipt->setChecked(f.printReceipt);
    receiptFooter->setPlainText(f.receiptFooter);
    smtpHost->setText(f.smtpHost);
    smtpPort->setValue(f.smtpPort);
    smtpSecurity->setCurrentIndex(f.smtpSecurity);
    smtpUsername->setText(f.smtpUsername);
    smtpPassword->setEntry(f.smtpPassword);
    smtpFrom->setText(f.smtpFromEmail);
    twilioSid->setText(f.twilioSid);
    twilioToken->setEntry(f.twilioToken);
    twilioNumber->setText(f.twilioNumber);
    africasTalkingKey->setEntry(f.africasTalkingKey);
    africasTalkingUsername->setText(f.africasTalkingUsername);
    africasTalkingSenderId->setText(f.africasTalkingSenderId);
    spendPerPoint->setValue(f.spendPerPoint);
    centsPerPoint->setValue(f.centsPerPoint);
    requirePin->setChecked(f.requirePinForDiscount);
    // toggled is not emitted when the box already had this state, so the dependent fields are set
    // directly. On a first load with tax off they would otherwise stay enabled.
    onTaxEnabledChanged(f.taxEnabled);
}

// Reads the stored values afresh, so it serves both the first fill and the refresh after a reset.
// Statutory rates that were edited but not saved are replaced by the stored ones at the same time.
// The printer widgets are not filled from here.
void SettingsDialog::loadCurrentValues()
{
    const QSettings store(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS"));
    const PrinterConfig printer = PrinterConfig::load();
    showForm(Preferences::load(manager->settings(), store, printer, UiLanguage::load()));
    if (statutoryForm) {
        Payroll payroll;
        // Comes before the rates are read, here as in save().
        payroll.initSchema();
        statutoryForm->setRates(payroll.rates());
    }
}

// Shows the stored printer choices. The constructor is its only caller, so a reset leaves whatever
// is typed in the printer group as it is.
void SettingsDialog::fillPrinter()
{
    const PrinterConfig printer = PrinterConfig::load();
    printerMode->setCurrentIndex(printer.mode == 1 ? 1 : printer.mode == 2 ? 2 : 0);
    // The reverse of the mapping in printerConfigFromUi(): a stored 0 (serial) selects row 1, a 2
    // (network) selects row 2, and anything else selects row 0, the installed printer.
    printerLink->setCurrentIndex(printer.link == 0 ? 1 : printer.link == 2 ? 2 : 0);
    printerName->setCurrentText(printer.printerName);
    comPort->setCurrentText(printer.comPort);
    baud->setValue(printer.baud);
    printerHost->setText(printer.host);
    printerPort->setValue(printer.port);
    if (paperWidth->findData(printer.columns) < 0)
        // A width the printer layer supports but the list does not offer is
        // kept rather than turned into 58 mm.
        paperWidth->addItem(QStringLiteral("%1 characters").arg(printer.columns), printer.columns);
    selectData(paperWidth, printer.columns);
    alsoPdf->setChecked(printer.alsoPdf);
    cutPaper->setChecked(printer.cut);
    openDrawer->setChecked(printer.openDrawer);
    // Setting a combo to the index it already has emits no signal, so the enabled states are
    // worked out here. With PDF mode and an installed printer stored, both combos stay at row 0
    // and nothing else would grey out the thermal fields.
    updatePrinterEnabling();
}

// Takes a snapshot of the widgets without checking it. Apart from the printer's text fields the
// text is passed on as typed, untrimmed. save() checks this one copy and writes from it, so the
// values checked are the values stored. The eTIMS and statutory fields are not part of it and are
// read by save() itself.
PreferencesForm SettingsDialog::form() const
{
    PreferencesForm f;
    f.businessName = businessName->text();
    f.address = address->text();
    f.phone = phone->text();
    f.email = email->text();
    f.website = website->text();
    f.taxId = taxId->text();
    f.currencySymbol = currencySymbol->text();
    f.currencyCode = currencyCode->text();
    f.currencyDecimals = currencyDecimals->currentData().toInt();
    f.numberFormat = numberFormat->currentData().toString();
    f.currencySymbolAfter = symbolAfter->isChecked();
    f.country = country->currentData().toString();
    f.language = language->currentData().toString();
    f.cloudBackupEnabled = cloudBackup->isChecked();
    f.taxEnabled = taxEnabled->isChecked();
    f.taxLabel = taxLabel->text();
    // In percent, as the spin box shows it, while country packs give basis points: a pack's 1600
    // arrives here as 16.0.
    f.taxRatePercent = taxRate->value();
    f.taxInclusive = taxInclusive->isChecked();
    f.printReceipt = printReceipt->isChecked();
    f.receiptFooter = receiptFooter->toPlainText();
    f.printer = printerConfigFromUi();
    f.smtpHost = smtpHost->text();
    f.smtpPort = smtpPort->value();
    f.smtpSecurity = smtpSecurity->currentIndex();
    f.smtpUsername = smtpUsername->text();
    f.smtpPassword = smtpPassword->entry();
    f.smtpFromEmail = smtpFrom->text();
    f.twilioSid = twilioSid->text();
    f.twilioToken = twilioToken->entry();
    f.twilioNumber = twilioNumber->text();
    f.africasTalkingKey = africasTalkingKey->entry();
    f.africasTalkingUsername = africasTalkingUsername->text();
    f.africasTalkingSenderId = africasTalkingSenderId->text();
    f.spendPerPoint = spendPerPoint->value();
    f.centsPerPoint = centsPerPoint->value();
    f.requirePinForDiscount = requirePin->isChecked();
    f.newPin = newPin->text();
    f.confirmPin = confirmPin->text();
    return f;
}

// Works in two phases. First all checks run; a refusal returns with nothing written and the window
// still open. Then the stores are written one after another. A failure is noted in failed and the
// next store is still tried, so one bad store does not hold back the others. The dialog closes
// only when that list is empty.
void SettingsDialog::save()
{
    const PreferencesForm f = form();
    const Preferences::Check refusal = Preferences::check(f);
    if (!refusal.ok) {
        plainMessage(this, QMessageBox::Warning, refusal.title, refusal.message);
        // The contents of the PIN fields are hidden and cannot be corrected by eye, so when the
        // refusal asks for it both are emptied and typed again.
        if (refusal.clearPins) {
            newPin->clear();
            confirmPin->clear();
        }
        if (refusal.focus == Preferences::Field::NewPin)
            newPin->setFocus();
        else if (refusal.focus == Preferences::Field::BusinessName)
            businessName->setFocus();
        return;
    }
    // etimsEnabled is null when the page was not built. The code is checked only while filing is
    // ticked, and an empty one passes because it is replaced by 99010000 further down.
    if (etimsEnabled && etimsEnabled->isChecked()) {
        const QString code = etimsDefaultCode->text().trimmed();
        if (!code.isEmpty() && !EtimsCatalog::isValidClassCode(code)) {
            plainMessage(this, QMessageBox::Warning, QStringLiteral("Classification code"),
                         QStringLiteral("The default KRA classification code must be 8 to 10 digits."));
            etimsDefaultCode->setFocus();
            return;
        }
    }
    QString ratesError;
    if (statutoryForm && !statutoryForm->validate(&ratesError)) {
        plainMessage(this, QMessageBox::Warning, QStringLiteral("Statutory rates"), ratesError);
        // The user may be on another page, so the one that holds the refused rate is brought to
        // the front.
        showPage(QStringLiteral("Statutory"));
        return;
    }
    // A secret that cannot be stored protected stops the save before
    // anything is written, so every stored key and password stays as it is.
    QList<SecretEntry> secrets{f.smtpPassword, f.twilioToken, f.africasTalkingKey};
    // This key is not part of the form, so it is added by hand to the secrets that are tested
    // together.
    if (etimsKey)
        secrets.append(etimsKey->entry());
    QString sealError;
    if (!Preferences::secretsCanBeStored(secrets, &sealError)) {
        plainMessage(this, QMessageBox::Warning, QStringLiteral("Settings Not Saved"),
                     QStringLiteral("A key or password could not be stored safely, so nothing was saved and the "
                                    "stored ones are kept.\n\n%1")
                         .arg(sealError));
        return;
    }
    QStringList failed;
    QString error;

    f.printer.save();
    // PrinterConfig::save() gives no result that is used here. Its store is opened again by name,
    // and Preferences::committed() decides whether the write counts as done.
    QSettings printerStore(QStringLiteral("QuorvanePOS"), QStringLiteral("ReceiptPrinter"));
    if (!Preferences::committed(printerStore, &error))
        failed.append(QStringLiteral("receipt printer (%1)").arg(error));

    // Compared before the stored language is overwritten. The result is kept for the closing
    // message, which mentions a restart only after a change.
    const bool languageChanged = f.language != UiLanguage::load();
    if (languageChanged)
        UiLanguage::save(f.language);

    // A copy taken before the settings are touched. The new values have to be in the manager
    // before its save() is called; when that fails, the copy goes back, so the running program
    // does not go on with values that were not saved.
    const BusinessSettings before = manager->settings();
    manager->settings() = Preferences::apply(before, f);
    // Done after the assignment above, because that replaces the whole settings object. With
    // nothing typed the call is skipped.
    if (!f.newPin.trimmed().isEmpty())
        manager->setDiscountPin(f.newPin.trimmed());
    if (!manager->save()) {
        manager->settings() = before;
        failed.append(QStringLiteral("shop settings (%1)").arg(manager->getLastError()));
    }

    EtimsService* filing = EtimsService::current();
    if (etimsEnabled && filing) {
        // Works on a copy, so the service goes on with its own configuration until setConfig() is
        // called. Values this page does not show are carried over unchanged.
        EtimsConfig config = filing->config();
        // config.apiKey is about to be overwritten, and a new key must still be told from the old
        // one at the end.
        const QString keptKey = config.apiKey;
        config.enabled = etimsEnabled->isChecked();
        config.apiKey = etimsKey->entry().resolve(keptKey).trimmed();
        config.businessId = etimsBusinessId->text().trimmed();
        // A cleared prefix becomes QP and a cleared default code 99010000, so neither is stored
        // empty.
        config.invoicePrefix = etimsPrefix->text().trimmed().isEmpty() ? QStringLiteral("QP") : etimsPrefix->text().trimmed();
        config.defaultClassCode = etimsDefaultCode->text().trimmed().isEmpty() ? QStringLiteral("99010000")
                                                                                : etimsDefaultCode->text().trimmed();
        const EtimsConfig& running = filing->config();
        const bool changed = config.enabled != running.enabled || config.apiKey != running.apiKey ||
                             config.businessId != running.businessId || config.invoicePrefix != running.invoicePrefix ||
                             config.defaultClassCode != running.defaultClassCode;
        // An unchanged connection is not written again (its key would be
        // sealed anew and the store would change for nothing).
        if (changed) {
            QSettings etimsStore(QStringLiteral("QuorvanePOS"), QStringLiteral("Etims"));
            if (!config.save(&error) || !Preferences::committed(etimsStore, &error)) {
                // The running service keeps the connection the store holds.
                failed.append(QStringLiteral("eTIMS connection (%1)").arg(error));
            } else {
                // Reached only after the store has taken the values. A new key also clears the
                // refusal recorded for the old one; with the same key the refusal stays, and the
                // status line goes on reporting it.
                filing->setConfig(config);
                if (config.apiKey != keptKey)
                    filing->clearKeyRefusal();
            }
        }
    }

    QSettings tillStore(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS"));
    // Writes to the same store from which testWhatsAppConnection() reads the saved token, apart
    // from the settings manager.
    if (!Preferences::saveMessagingKeys(tillStore, f, &error))
        failed.append(QStringLiteral("messaging settings (%1)").arg(error));

    if (statutoryForm) {
        Payroll payroll;
        payroll.initSchema();
        const PayrollRates edited = statutoryForm->harvest();
        // The tests run from left to right, so saveRates() is called only for rates that differ
        // from the stored ones, and only its failure is reported.
        if (!(edited == payroll.rates()) && !payroll.saveRates(edited))
            failed.append(QStringLiteral("payroll rates (%1)").arg(payroll.lastError()));
    }

    if (!failed.isEmpty()) {
        // Nothing typed is lost: the window stays open with every field.
        plainMessage(this, QMessageBox::Warning, QStringLiteral("Settings Not Saved"),
                     QStringLiteral("These settings could not be saved: %1.").arg(failed.join(QStringLiteral("; "))));
        return;
    }
    QMessageBox::information(this, QStringLiteral("Settings Saved"),
                             languageChanged ? QStringLiteral("Settings have been saved successfully.\n\nThe display "
                                                              "language change takes effect after you restart the app.")
                                             : QStringLiteral("Settings have been saved successfully."));
    accept();
}

// Acts on the stores and not just on the fields: after the confirmation a default BusinessSettings
// is saved at once. If that fails, the previous settings are put back and the messaging keys have
// not been touched yet. On success the fields are loaded anew from what is stored.
void SettingsDialog::resetToDefaults()
{
    if (QMessageBox::question(this, QStringLiteral("Reset Defaults"),
                              QStringLiteral("Reset all settings to defaults?\nThis cannot be undone."),
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    const BusinessSettings before = manager->settings();
    manager->settings() = BusinessSettings{};
    if (!manager->save()) {
        manager->settings() = before;
        plainMessage(this, QMessageBox::Warning, QStringLiteral("Reset"),
                     QStringLiteral("The settings could not be reset: %1").arg(manager->getLastError()));
        return;
    }
    QSettings store(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS"));
    // Removing a group name removes the keys under it as well, so twilio/token goes with its
    // group.
    store.remove(QStringLiteral("twilio"));
    store.remove(QStringLiteral("africastalking"));
    store.sync();
    resetDone = true;
    loadCurrentValues();
    QMessageBox::information(this, QStringLiteral("Reset"), QStringLiteral("Settings have been reset to defaults."));
}

// Opens a page by its name, ignoring case; an unknown name changes nothing. The search is cleared
// first, because the wanted row may be hidden by it.
void SettingsDialog::showPage(const QString& key)
{
    for (int row = 0; row < pageList->count(); ++row) {
        if (pageName(row).compare(key, Qt::CaseInsensitive) == 0) {
            searchEdit->clear();
            pageList->setCurrentRow(row);
            return;
        }
    }
}

// Returns the name kept by addPage(), free of the change mark, or an empty string for a row that
// does not exist.
QString SettingsDialog::pageName(int row) const
{
    QListWidgetItem* item = pageList->item(row);
    return item ? item->data(Qt::UserRole).toString() : QString();
}

// Keeps a row visible when the search text occurs, in upper or lower case, in its name or in a
// label, check box, group title, button or input hint of its page. Captions of form rows are
// labels too, so "baud" finds the Receipt page through "Baud rate:". An empty search shows every
// row. Typed values and the entries of combo boxes are not searched.
void SettingsDialog::filterPages(const QString& text)
{
    const QString needle = text.trimmed();
    int firstVisible = -1;
    for (int row = 0; row < pageList->count(); ++row) {
        bool visible = needle.isEmpty() || pageName(row).contains(needle, Qt::CaseInsensitive);
        QWidget* page = pageStack->widget(row);
        const auto contains = [&needle](const QString& t) { return t.contains(needle, Qt::CaseInsensitive); };
        for (QLabel* w : page->findChildren<QLabel*>())
            visible = visible || contains(w->text());
        for (QCheckBox* w : page->findChildren<QCheckBox*>())
            visible = visible || contains(w->text());
        for (QGroupBox* w : page->findChildren<QGroupBox*>())
            visible = visible || contains(w->title());
        for (QPushButton* w : page->findChildren<QPushButton*>())
            visible = visible || contains(w->text());
        for (QLineEdit* w : page->findChildren<QLineEdit*>())
            visible = visible || contains(w->placeholderText());
        pageList->item(row)->setHidden(!visible);
        if (visible && firstVisible < 0)
            firstVisible = row;
    }
    // The current page stays if it still matches, so typing does not switch pages without need.
    // When nothing matches, the page on display remains.
    const int current = pageList->currentRow();
    if (firstVisible >= 0 && (current < 0 || pageList->item(current)->isHidden()))
        pageList->setCurrentRow(firstVisible);
}

// Connects the fields of each page to markDirty() with that page's index. It must run after the
// pages are built and filled: later fields would not be watched, and an earlier call would mark
// pages during loading. A change signal marks the page even if the user then restores the old
// value.
void SettingsDialog::watchChanges()
{
    for (int i = 0; i < pageStack->count(); ++i) {
        if (pageName(i) == QLatin1String("Appearance"))
            continue;
        QWidget* page = pageStack->widget(i);
        const auto mark = [this, i] { markDirty(i); };
        // This also finds the inner editors of spin boxes, editable combos and secret fields. The
        // printer name and COM port combos need it, because typing a name that is not in the list
        // does not change their index. A field that reports twice does no harm, since markDirty()
        // ignores repeats.
        for (QLineEdit* w : page->findChildren<QLineEdit*>())
            connect(w, &QLineEdit::textChanged, this, mark);
        for (QTextEdit* w : page->findChildren<QTextEdit*>())
            connect(w, &QTextEdit::textChanged, this, mark);
        for (QPlainTextEdit* w : page->findChildren<QPlainTextEdit*>())
            connect(w, &QPlainTextEdit::textChanged, this, mark);
        for (QCheckBox* w : page->findChildren<QCheckBox*>())
            connect(w, &QCheckBox::toggled, this, mark);
        for (QComboBox* w : page->findChildren<QComboBox*>())
            connect(w, &QComboBox::currentIndexChanged, this, mark);
        for (QSpinBox* w : page->findChildren<QSpinBox*>())
            connect(w, &QSpinBox::valueChanged, this, mark);
        for (QDoubleSpinBox* w : page->findChildren<QDoubleSpinBox*>())
            connect(w, &QDoubleSpinBox::valueChanged, this, mark);
        // A secret's Remove is a change too.
        for (SecretField* w : page->findChildren<SecretField*>())
            connect(w->removeButton(), &QPushButton::toggled, this, mark);
    }
}

// Marks the page at its first change and ignores later ones. The row's text is built from
// pageName(), so the mark cannot pile up.
void SettingsDialog::markDirty(int row)
{
    if (dirtyPages.contains(row))
        return;
    dirtyPages.insert(row);
    pageList->item(row)->setText(pageName(row) + QStringLiteral("  •"));
}

// QDialog leads both Escape and the window's close button here, so unsaved edits are caught on
// those ways out too. With no page marked the dialog closes directly; otherwise the user can save,
// discard or keep editing.
void SettingsDialog::reject()
{
    if (dirtyPages.isEmpty()) {
        BaseDialog::reject();
        return;
    }
    QStringList names;
    // Walks the rows rather than the set, so the pages are named in the order of the list.
    for (int row = 0; row < pageList->count(); ++row)
        if (dirtyPages.contains(row))
            names.append(pageName(row));
    QMessageBox box(QMessageBox::Question, QStringLiteral("Unsaved changes"),
                    QStringLiteral("You changed settings on: %1.\n\nSave them before closing?").arg(names.join(QStringLiteral(", "))),
                    QMessageBox::NoButton, this);
    QPushButton* saveButton = box.addButton(QStringLiteral("Save"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QStringLiteral("Discard changes"), QMessageBox::DestructiveRole);
    box.addButton(QStringLiteral("Keep editing"), QMessageBox::RejectRole);
    box.setDefaultButton(saveButton);
    box.exec();
    // save() closes the dialog itself on success and leaves it open after a refusal or a failed
    // write, so no edit is lost. "Keep editing" matches neither branch and returns to the dialog,
    // and so does Escape, which Qt maps to the only button with the reject role.
    if (box.clickedButton() == saveButton)
        save();
    else if (box.clickedButton() == discard)
        BaseDialog::reject();
}
