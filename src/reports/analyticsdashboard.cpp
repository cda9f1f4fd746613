/*
 * Shows sales figures for a chosen period as metric cards and three sortable tables, and exports
 * them as CSV. m_period is the shared state: the quick range and the two date fields write it,
 * while loadData and the export read it. loadData fetches one Analytics snapshot and passes it to
 * the labels and table models, so setupUI has to create those first. Quick ranges and Refresh load
 * at once, whereas date edits go through a short single-shot timer. The two kinds of range control
 * update each other with signals blocked, which keeps them from calling back and forth.
 */
#include "reports/analyticsdashboard.h"

#include "access/moneyformat.h"
#include "app/balancedcolumns.h"
#include "app/colorscheme.h"
#include "app/plainmessage.h"
#include "app/windowplacement.h"
#include "data/database.h"
#include "reports/reportexport.h"
#include "reports/reporttable.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The quiet time after the last date edit before the figures reload, so stepping through several
// dates costs one load instead of one per step.
constexpr int kDebounceMs = 250;

// The object name lets the label be found with findChild. Role and kind are dynamic properties;
// being set before the label is first shown, they need no re-polish for a style sheet that selects
// on them.
QLabel* valueLabel(const QString& text, const char* role, const char* kind, const QString& name)
{
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setProperty("role", QString::fromLatin1(role));
    label->setProperty("kind", QString::fromLatin1(kind));
    return label;
}

} // namespace

AnalyticsDashboard::AnalyticsDashboard(Database& db, QWidget* parent)
    : QDialog(parent)
    , m_db(db)
{
    setWindowTitle(tr("Analytics Dashboard"));
    // 1200 x 800, kept within the screen of a 1024 x 768 till.
    QSize size(1200, 800);
    // boundedTo takes the smaller width and the smaller height separately, so a wide but low
    // screen cuts just the height. Without a screen the full size stands.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - kWindowFrameAllowance);
    resize(size);
    const QDateTime now = QDateTime::currentDateTime();
    // Set before setupUI, which fills the date fields from it. This first period starts at the
    // present time of day seven days ago, not at midnight.
    m_period = {now.addDays(-7), now};
    setupUI();
    // Needs the labels and models that setupUI has just created.
    loadData();
    // The tables are built with the scheme's colours, so a theme change has to build them again;
    // this reloads the figures too.
    connect(ThemeManager::instance(), &ThemeManager::themeChanged, this, &AnalyticsDashboard::loadData);
}

AnalyticsDashboard::~AnalyticsDashboard() = default;

// Builds the controls first and connects them at the end, so setting their starting values
// triggers no slot and no load.
void AnalyticsDashboard::setupUI()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(tr("Sales Analytics Dashboard"));
    title->setProperty("role", QStringLiteral("dialogTitle"));
    header->addWidget(title);
    header->addStretch();
    layout->addLayout(header);

    auto* range = new QGroupBox(tr("Date Range"), this);
    auto* row = new QHBoxLayout(range);
    row->addWidget(new QLabel(tr("Quick Range:")));
    m_quickRange = new QComboBox;
    m_quickRange->setObjectName(QStringLiteral("quickRange"));
    // These names are also the keys that onQuickRangeSelected hands to Analytics::quickRange, so
    // they go in as they are, without tr().
    m_quickRange->addItems(Analytics::quickRangeNames());
    // A combo box that is not editable ignores text missing from its list, so this has to match
    // one of the names exactly.
    m_quickRange->setCurrentText(QStringLiteral("Last 7 Days"));
    row->addWidget(m_quickRange);
    row->addWidget(new QLabel(tr("From:")));
    m_from = new QDateEdit(m_period.start.date());
    m_from->setObjectName(QStringLiteral("analyticsFrom"));
    m_from->setCalendarPopup(true);
    row->addWidget(m_from);
    row->addWidget(new QLabel(tr("To:")));
    m_to = new QDateEdit(m_period.end.date());
    m_to->setObjectName(QStringLiteral("analyticsTo"));
    m_to->setCalendarPopup(true);
    row->addWidget(m_to);
    auto* refresh = new QPushButton(tr("Refresh"));
    refresh->setObjectName(QStringLiteral("analyticsRefresh"));
    refresh->setProperty("kind", QStringLiteral("primary"));
    row->addWidget(refresh);
    auto* exportButton = new QPushButton(tr("Export CSV"));
    exportButton->setObjectName(QStringLiteral("analyticsExport"));
    exportButton->setProperty("kind", QStringLiteral("info"));
    row->addWidget(exportButton);
    row->addStretch();
    layout->addWidget(range);

    auto* metrics = new QGroupBox(tr("Key Metrics"), this);
    auto* grid = new QGridLayout(metrics);
    grid->setSpacing(15);
    // Tight cards leave the tables their rows on a 1024 x 768 screen.
    grid->setContentsMargins(8, 6, 8, 6);
    // Puts a value label into a titled box at the given grid cell. The box's layout is returned so
    // that a caller can add a second line under the value.
    const auto card = [grid](const QString& title, QLabel* value, int r, int c) {
        auto* box = new QGroupBox(title);
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(4, 2, 4, 2);
        v->setSpacing(0);
        v->addWidget(value, 0, Qt::AlignCenter);
        grid->addWidget(box, r, c);
        return v;
    };
    // Placeholders until the constructor's first loadData.
    const QString zero = formatMoney(0);
    m_totalSales = valueLabel(zero, "statValueLg", "success", QStringLiteral("metricTotalSales"));
    m_grossProfit = valueLabel(zero, "statValueLg", "success", QStringLiteral("metricGrossProfit"));
    m_transactions = valueLabel(QStringLiteral("0"), "statValueLg", "info", QStringLiteral("metricTransactions"));
    m_average = valueLabel(zero, "statValueLg", "tertiary", QStringLiteral("metricAverage"));
    m_tax = valueLabel(zero, "statValue", "secondary", QStringLiteral("metricTax"));
    m_discounts = valueLabel(zero, "statValue", "secondary", QStringLiteral("metricDiscounts"));
    m_items = valueLabel(QStringLiteral("0"), "statValue", "secondary", QStringLiteral("metricItems"));
    // Worded from empty metrics, so the label goes through the same function as later updates.
    m_margin = new QLabel(Analytics::marginText({}));
    m_margin->setObjectName(QStringLiteral("metricMargin"));
    m_margin->setAlignment(Qt::AlignCenter);
    m_margin->setProperty("kind", QStringLiteral("secondary"));
    // Each figure says which side of the refunds it stands.
    card(tr("Sales before refunds"), m_totalSales, 0, 0);
    // The returned layout takes the margin text, which thus stands under the profit in the same
    // card.
    card(tr(Analytics::kGrossProfitLabel), m_grossProfit, 0, 1)->addWidget(m_margin, 0, Qt::AlignCenter);
    card(tr("Transactions"), m_transactions, 0, 2);
    card(tr("Avg Transaction"), m_average, 0, 3);
    card(tr("Tax before refunds"), m_tax, 1, 0);
    card(tr("Discounts Given"), m_discounts, 1, 1);
    card(tr("Items Sold"), m_items, 1, 2);
    layout->addWidget(metrics);

    auto* tabs = new QTabWidget(this);
    // The model comes back through the last argument; loadData later fills it through that member.
    // The returned view is used here just to name it.
    addTable(tabs, tr("Top Products"), tr("Top 10 Best Selling Products"), QString(), &m_topModel)
        ->setObjectName(QStringLiteral("topTable"));
    addTable(tabs, tr("Slow Moving"), tr("Slow Moving Products (Need Attention)"), QStringLiteral("danger"),
             &m_slowModel)
        ->setObjectName(QStringLiteral("slowTable"));
    addTable(tabs, tr("Hourly Sales"), tr("Sales by Hour of Day"), QString(), &m_hourlyModel)
        ->setObjectName(QStringLiteral("hourlyTable"));
    // The stretch factor gives the tables the spare height when the dialog grows, while the cards
    // keep theirs.
    layout->addWidget(tabs, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    auto* close = new QPushButton(tr("Close"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(close);
    layout->addLayout(bottom);

    m_debounce = new QTimer(this);
    // Each start() on a running timer begins the wait anew, and single-shot makes it fire once per
    // burst of edits.
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(kDebounceMs);
    connect(m_debounce, &QTimer::timeout, this, &AnalyticsDashboard::loadData);

    connect(m_quickRange, &QComboBox::currentTextChanged, this, &AnalyticsDashboard::onQuickRangeSelected);
    connect(m_from, &QDateEdit::dateChanged, this, &AnalyticsDashboard::onDateRangeChanged);
    connect(m_to, &QDateEdit::dateChanged, this, &AnalyticsDashboard::onDateRangeChanged);
    connect(refresh, &QPushButton::clicked, this, &AnalyticsDashboard::onRefreshClicked);
    connect(exportButton, &QPushButton::clicked, this, &AnalyticsDashboard::onExportClicked);
}

// Builds one tab as a chain of model, sorting proxy and view. The proxy is a child of the dialog
// because a view does not take ownership of its model.
QTableView* AnalyticsDashboard::addTable(QTabWidget* tabs, const QString& tab, const QString& box, const QString& kind,
                                         ReportTableModel** model)
{
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox(box);
    if (!kind.isEmpty())
        group->setProperty("kind", kind);
    auto* groupLayout = new QVBoxLayout(group);
    *model = new ReportTableModel(this);
    // Rows keep their fill order until a header is clicked; numbers sort as
    // numbers, through their raw values.
    auto* proxy = new QSortFilterProxyModel(this);
    proxy->setSourceModel(*model);
    // As display text "1,000.00" would sort before "200.00"; the raw values put 200 first.
    proxy->setSortRole(Qt::UserRole);
    auto* view = new QTableView;
    view->setModel(proxy);
    view->verticalHeader()->hide();
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAlternatingRowColors(true);
    // Has to come before setSortingEnabled, which sorts at once by the current indicator. Section
    // -1 means no column, so the rows stay in the order they were filled.
    view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    view->setSortingEnabled(true);
    BalancedColumns::attach(view, 60);
    groupLayout->addWidget(view);
    pageLayout->addWidget(group);
    tabs->addTab(page, tab);
    return view;
}

// Runs one load for the current period and spreads it over cards and tables, so all of them
// describe the same data. It works synchronously and returns when the display is up to date.
void AnalyticsDashboard::loadData()
{
    // Counts the loads, whichever path asked for them.
    ++m_loads;
    QSqlDatabase db = m_db.connection();
    const ColorScheme& scheme = ThemeManager::instance()->scheme();
    const Analytics::Snapshot snap = Analytics::load(db, m_period);
    updateMetricsDisplay(snap.metrics);
    m_topModel->setTable(Analytics::topProductsTable(snap.top, scheme));
    m_slowModel->setTable(Analytics::slowMovingTable(snap.slow, scheme));
    m_hourlyModel->setTable(Analytics::hourlyTable(snap.hours, scheme));
}

// Amounts go through formatMoney for the currency's form; the transaction and item counts are
// plain numbers.
void AnalyticsDashboard::updateMetricsDisplay(const Analytics::SalesMetrics& m)
{
    m_totalSales->setText(formatMoney(m.totalSales));
    m_grossProfit->setText(formatMoney(m.grossProfit));
    m_transactions->setText(QString::number(m.transactionCount));
    m_average->setText(formatMoney(m.averageTransaction));
    m_tax->setText(formatMoney(m.totalTax));
    m_discounts->setText(formatMoney(m.totalDiscount));
    m_items->setText(QString::number(m.totalItems));
    m_margin->setText(Analytics::marginText(m));
}

void AnalyticsDashboard::onQuickRangeSelected(const QString& range)
{
    Analytics::Period period;
    // A name that yields no period leaves the present period and figures alone.
    if (!Analytics::quickRange(range, QDateTime::currentDateTime(), &period))
        return;
    m_period = period;
    {
        // Unblocked, setDate would call onDateRangeChanged, which would widen the period to whole
        // days, switch the box to "Custom" and start the timer.
        const QSignalBlocker blockFrom(m_from);
        const QSignalBlocker blockTo(m_to);
        m_from->setDate(m_period.start.date());
        m_to->setDate(m_period.end.date());
    }
    // A reload still waiting from an earlier date edit would merely repeat the one made here.
    m_debounce->stop();
    loadData();
}

void AnalyticsDashboard::onDateRangeChanged()
{
    // Both end days count in full: from the 3rd to the 5th runs from 00:00:00 on the 3rd to
    // 23:59:59 on the 5th. The period changes at once, so an export made before the timer fires
    // already uses the new dates.
    m_period = {QDateTime(m_from->date(), QTime(0, 0)), QDateTime(m_to->date(), QTime(23, 59, 59))};
    {
        // Keeps the switch to "Custom" from being handled as a choice of quick range.
        const QSignalBlocker block(m_quickRange);
        m_quickRange->setCurrentText(QStringLiteral("Custom"));
    }
    m_debounce->start();
}

void AnalyticsDashboard::onRefreshClicked()
{
    // Drops a waiting reload, since the period it would load is loaded right here.
    m_debounce->stop();
    loadData();
    plainMessage(this, QMessageBox::Information, tr("Refreshed"), tr("Analytics data has been refreshed."));
}

void AnalyticsDashboard::onExportClicked()
{
    // Asked before the file dialog, so a user who may not export is not made to choose a name
    // first.
    if (!ReportExport::allowed(this))
        return;
    const QString path = ReportExport::askSavePath(
        this, tr("Export Analytics"),
        QStringLiteral("Analytics_%1.csv").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))),
        tr("CSV Files (*.csv)"));
    // An empty path means that no file was chosen; the export ends without a message.
    if (path.isEmpty())
        return;
    // Computed afresh for the current range, not taken from the labels.
    const Analytics::Snapshot snap = Analytics::load(m_db.connection(), m_period);
    QString error;
    // The file receives the metrics and the top products; the slow-moving and hourly tables are
    // not passed on. On failure the reason comes back in error and is shown below the general
    // message.
    if (!Analytics::writeCsv(path, m_period, snap.metrics, snap.top, QDateTime::currentDateTime(), &error)) {
        plainMessage(this, QMessageBox::Critical, tr("Export Error"),
                     tr("Could not create export file.") + QStringLiteral("\n") + error);
        return;
    }
    plainMessage(this, QMessageBox::Information, tr("Export Complete"), tr("Analytics exported to:\n%1").arg(path));
}
