/*
 * Builds the look of the application from a theme's colour scheme in three steps: a widget style,
 * a palette and a style sheet. The sheet is text with percent-delimited placeholders;
 * appStylesheet joins the blocks a theme needs, swaps colours and corner radii into them, then
 * appends generated rules for coloured buttons and labels. applyAppTheme puts style, palette and
 * sheet on the running application in that order and installs one event filter on it. That filter
 * re-matches the sheet when a widget's style property changes, and makes message boxes wide enough
 * for their titles.
 */
#include "app/appstyle.h"

#include <QApplication>
#include <QColor>
#include <QDynamicPropertyChangeEvent>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace {

// Standard chrome of Light, Dark and Classic.
const char* const kStandardChrome = R"(
QMainWindow, QDialog { background-color: %bgPrimary%; }
QWidget { color: %text%; }
QGroupBox { background-color: %bgSecondary%; border: 2px solid %border%; border-radius: %radGroup%; margin-top: 12px; padding: 15px; font-weight: bold; color: %text%; }
QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 5px; }
QLineEdit, QComboBox, QSpinBox, QDoubleSpinBox, QDateEdit, QTimeEdit, QDateTimeEdit { background-color: %inputBg%; border: 2px solid %border%; border-radius: %rad%; padding: 6px; color: %text%; font-size: 11pt; }
QLineEdit:focus, QComboBox:focus, QSpinBox:focus, QDoubleSpinBox:focus, QDateEdit:focus, QTimeEdit:focus, QDateTimeEdit:focus { border: 2px solid %focus%; }
QLineEdit:disabled, QComboBox:disabled, QSpinBox:disabled, QDoubleSpinBox:disabled, QDateEdit:disabled, QTimeEdit:disabled, QDateTimeEdit:disabled { background-color: %disabledBg%; color: %disabledText%; }
QCheckBox:disabled, QRadioButton:disabled { color: %disabledText%; }
QComboBox QAbstractItemView { background-color: %inputBg%; color: %text%; selection-background-color: %accent%; selection-color: white; }
QTableView { background-color: %inputBg%; alternate-background-color: %bgSecondary%; gridline-color: %border%; border: 1px solid %border%; border-radius: %rad%; color: %text%; }
QTableView::item { padding: 8px; }
QTableView::item:selected { background-color: %accentFill%; color: white; }
QHeaderView::section { background-color: %bgSecondary%; color: %text%; padding: 8px; border: none; border-right: 1px solid %border%; border-bottom: 2px solid %accent%; font-weight: bold; }
QPushButton { background-color: %bgSecondary%; color: %text%; border: 1px solid %border%; border-radius: %rad%; padding: 10px; font-size: 11pt; }
QPushButton:hover { background-color: %hover%; }
QPushButton:pressed { background-color: %active%; }
QPushButton:disabled { background-color: %disabledBg%; color: %disabledText%; }
QCheckBox, QRadioButton { color: %text%; }
QMenuBar { font-size: 11pt; background-color: %bgSecondary%; color: %text%; border-bottom: 1px solid %border%; }
QMenuBar::item { background-color: transparent; padding: 8px 12px; }
QMenuBar::item:selected { background-color: %hover%; }
QMenu { background-color: %bgSecondary%; color: %text%; border: 1px solid %border%; }
QMenu::item:selected { background-color: %accentFill%; color: white; }
QStatusBar { font-size: 10pt; background-color: %bgSecondary%; color: %text%; border-top: 1px solid %border%; }
QLabel[kind="secondary"] { color: %textSecondary%; }
QTabWidget::pane { border: none; background-color: %bgPrimary%; }
QTabBar::tab { background: %bgSecondary%; border: 2px solid %border%; border-top-left-radius: %radTab%; border-top-right-radius: %radTab%; min-width: 120px; padding: 8px 15px; margin-right: 2px; font-weight: 600; font-size: 10pt; color: %text%; }
QTabBar::tab:selected { background: %bgPrimary%; border-color: %accent%; border-bottom-color: %bgPrimary%; color: %accent%; }
QTabBar::tab:hover:!selected { background: %hover%; }
QScrollArea { border: none; }
)";

// Glossy chrome of Silver; its own placeholders are filled by glossyChrome().
const char* const kGlossyChrome = R"(
QMainWindow, QDialog { background: %PANEL%; }
QWidget { color: %TEXT%; }
QGroupBox { background: %RAISED%; border: 1px solid %EDGE%; border-radius: 7px; margin-top: 12px; padding: 15px; font-weight: bold; color: %TEXT%; }
QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 5px; }
QLineEdit, QComboBox, QSpinBox, QDoubleSpinBox, QDateEdit, QTimeEdit, QDateTimeEdit { background: #ffffff; border: 1px solid %EDGE%; border-radius: 4px; padding: 6px; color: %TEXT%; font-size: 11pt; }
QLineEdit:focus, QComboBox:focus, QSpinBox:focus, QDoubleSpinBox:focus { border: 1px solid %FOCUS%; }
QLineEdit:disabled, QComboBox:disabled, QSpinBox:disabled, QDoubleSpinBox:disabled, QDateEdit:disabled, QTimeEdit:disabled, QDateTimeEdit:disabled { background: %DISABLED%; color: %DISABLEDTEXT%; }
QCheckBox:disabled, QRadioButton:disabled { color: %DISABLEDTEXT%; }
QComboBox QAbstractItemView { background: #ffffff; color: %TEXT%; selection-background-color: %ACCENT%; selection-color: white; }
QTableView { background: #ffffff; alternate-background-color: %ALT%; gridline-color: %EDGE%; border: 1px solid %EDGE%; border-radius: 4px; color: %TEXT%; }
QTableView::item { padding: 8px; }
QTableView::item:selected { background: %ACCENTFILL%; color: white; }
QHeaderView::section { background: %HEADER%; color: %TEXT%; padding: 8px; border: none; border-right: 1px solid %EDGE%; border-bottom: 1px solid %EDGE%; font-weight: bold; }
QPushButton { background: %BTN%; color: %TEXT%; border: 1px solid %EDGE%; border-radius: 6px; padding: 10px; font-size: 11pt; }
QPushButton:hover { background: %BTNHI%; }
QPushButton:pressed { background: %BTNDN%; }
QPushButton:disabled { background: %DISABLED%; color: %DISABLEDTEXT%; }
QCheckBox, QRadioButton { color: %TEXT%; }
QMenuBar { font-size: 11pt; background: %HEADER%; color: %TEXT%; border-bottom: 1px solid %EDGE%; }
QMenuBar::item { background: transparent; padding: 8px 12px; }
QMenuBar::item:selected { background: %ACCENTFILL%; color: white; border-radius: 4px; }
QMenu { background: %RAISED%; color: %TEXT%; border: 1px solid %EDGE%; }
QMenu::item:selected { background: %ACCENTFILL%; color: white; }
QStatusBar { font-size: 10pt; background: %HEADER%; color: %TEXT%; border-top: 1px solid %EDGE%; }
QLabel[kind="secondary"] { color: %TEXTSECONDARY%; }
QTabWidget::pane { border: 1px solid %EDGE%; border-radius: 4px; background: %RAISED%; }
QTabBar::tab { background: %BTN%; border: 1px solid %EDGE%; border-top-left-radius: 6px; border-top-right-radius: 6px; min-width: 110px; padding: 8px 15px; margin-right: 2px; font-weight: 600; font-size: 10pt; color: %TEXT%; }
QTabBar::tab:selected, QTabBar::tab:hover:!selected { background: %BTNHI%; }
QScrollArea { border: none; }
)";

// Shared by every theme, Native included.
const char* const kSharedBlock = R"(
QLabel { background: transparent; }
QMenuBar, QMenu, QHeaderView, QStatusBar, QToolButton, QToolTip, QAbstractItemView { font-family: "Inter"; }
QListView#productGrid { background-color: transparent; border: none; }
QTabWidget#cartTabs QTabBar::tab { min-width: 70px; padding: 6px 30px 6px 12px; }
QTabWidget#cartTabs QTabBar::close-button { subcontrol-position: right; subcontrol-origin: padding; margin-right: 6px; }
QTabWidget#cartTabs QTabBar::close-button:hover { background: %error%; border-radius: 3px; }
QGroupBox#cartPanel, QGroupBox#orderSummary { padding: 4px 6px; }
QMenu::item:disabled { color: %textSecondary%; background: transparent; }
QStatusBar::item { border: none; }
QTabWidget#cartTabs::pane { border: none; background: transparent; }
QToolButton#qt_toolbar_ext_button { background-color: %hover%; border: 1px solid %border%; border-radius: 4px; min-width: 18px; }
QLabel[role="amount"] { font-size: 14pt; }
QLabel[role="amountDiscount"] { font-size: 14pt; color: %warning%; }
QLabel[role="totalTitle"] { font-family: "Manrope"; font-size: 18pt; font-weight: bold; }
QLabel[role="amountTotal"] { font-family: "Manrope"; font-size: 20pt; font-weight: bold; color: %success%; }
QLabel[display="true"] { font-family: "Manrope"; font-weight: bold; }
QLabel[role="banner"] { padding: 10px; border-radius: 5px; font-weight: bold; }
QLabel[role="banner"][kind="success"] { background-color: %successBg%; border: 1px solid %successBorder%; color: %success%; }
QLabel[role="banner"][kind="danger"] { background-color: %errorBg%; border: 1px solid %errorBorder%; color: %error%; }
QLabel[role="banner"][kind="warning"] { background-color: %warningBg%; border: 1px solid %border%; color: %text%; }
QLabel[role="banner"][kind="info"] { background-color: %infoBg%; border: 1px solid %border%; color: %text%; }
QLabel[role="dialogTitle"] { font-size: 18pt; font-weight: bold; }
QLabel[role="sectionTitle"] { font-size: 16pt; font-weight: bold; }
QLabel[role="statValue"] { font-size: 18pt; font-weight: bold; }
QLabel[role="statValueLg"] { font-size: 24pt; font-weight: bold; }
QLabel[role="chip"] { padding: 8px 10px; border-radius: 5px; font-weight: bold; color: white; }
QLabel[role="chip"][kind="primary"] { background-color: %accentFill%; color: white; }
QLabel[role="chip"][kind="success"] { background-color: %accentFill%; color: white; }
QLabel[role="chip"][kind="info"] { background-color: %accentSecondaryFill%; color: white; }
QLabel[role="chip"][kind="warning"] { background-color: %warningFill%; color: white; }
QLabel[role="chip"][kind="danger"] { background-color: %errorFill%; color: white; }
QLabel[role="chip"][kind="secondary"] { background-color: %textSecondary%; color: white; }
QLabel[role="chip"][kind="tertiary"] { background-color: %tertiaryFill%; color: white; }
QGroupBox[kind="danger"] { border-color: %error%; color: %error%; }
QGroupBox[kind="warning"] { border-color: %warning%; color: %warning%; }
QToolBar { spacing: 4px; padding: 3px 6px; border: none; border-bottom: 1px solid %border%; }
QToolBar::separator { width: 1px; background: %border%; margin: 4px 6px; }
QToolButton { padding: 5px 10px; border: 1px solid transparent; border-radius: 4px; }
QToolButton:hover { background-color: %hover%; border-color: %border%; }
QToolButton:pressed { background-color: %border%; }
QPushButton[role="link"] { color: %accent%; text-decoration: underline; border: none; background: transparent; }
QFrame[role="hline"] { color: %border%; }
QWidget[textScale="sm"] { font-size: 10pt; }
QWidget[textScale="md"] { font-size: 12pt; }
QWidget[textScale="lg"] { font-size: 14pt; }
QWidget[textScale="xl"] { font-size: 16pt; }
QWidget[textScale="2xl"] { font-size: 20pt; }
QWidget[textScale="lg"][role="control"], QWidget[textScale="xl"][role="control"] { padding: 8px; }
QWidget[bold="true"] { font-weight: bold; }
QStatusBar QPushButton { padding: 5px 15px; border-radius: 3px; font-size: 10pt; }
QPushButton#checkoutButton { font-size: 16pt; }
QPushButton#newCartButton { font-size: 13pt; padding: 8px 16px; }
QLabel#currentUserLabel { font-weight: bold; padding: 5px; }
QLabel#summaryValue { font-size: 24pt; font-weight: bold; padding: 4px; }
QLabel#summaryDescription { color: %textSecondary%; font-weight: bold; padding: 2px; }
)";

// Native keeps its own push buttons; only buttons with a kind get room for their fill.
const char* const kNativePadding = R"(
QPushButton[kind] { padding: 10px 14px; }
QStatusBar QPushButton[kind] { padding: 5px 15px; }
)";

// Every theme but Native, which keeps the native scroll bars.
const char* const kScrollBars = R"(
QScrollBar:vertical { background: %bgPrimary%; width: 12px; margin: 0; border: none; }
QScrollBar:horizontal { background: %bgPrimary%; height: 12px; margin: 0; border: none; }
QScrollBar::handle:vertical { background: %border%; min-height: 28px; border-radius: 6px; margin: 2px; }
QScrollBar::handle:horizontal { background: %border%; min-width: 28px; border-radius: 6px; margin: 2px; }
QScrollBar::handle:hover { background: %textSecondary%; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; background: none; border: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QAbstractScrollArea::corner { background: %bgPrimary%; border: none; }
)";

// Colours that the style sheet has no placeholder for.
bool isStyleSheetColour(const QString& field)
{
    // Used by appStylesheet to leave out fields while it fills placeholders. Only the exact name
    // "info" is skipped, so "infoBg" still passes; that colour reaches the screen through the
    // palette's link roles. The "stock" test is by prefix, so a new field whose name starts that
    // way is left out of the sheet too.
    return field != QLatin1String("info") && !field.startsWith(QLatin1String("stock"));
}

// Gives "#rrggbb" and drops any alpha, so the result can be pasted into a style sheet and parsed
// back by QColor in darker and lighter.
QString hexColour(const QColor& colour)
{
    return colour.name(QColor::HexRgb);
}

// The factor is a percentage that divides the brightness: 100 changes nothing, 112 leaves about
// 89% of it and 130 about 77%. Values below 100 would brighten instead.
QString darker(const QString& colour, int factor)
{
    return hexColour(QColor(colour).darker(factor));
}

// The factor multiplies the brightness: at 108 a value of 200 becomes about 216. Brightness that
// would pass the maximum is taken out of the saturation instead, so pale colours drift to white
// and white stays white.
QString lighter(const QString& colour, int factor)
{
    return hexColour(QColor(colour).lighter(factor));
}

// The single place where appPalette and appStylesheet get their colours, so both work from the
// same scheme for a given theme.
ColorScheme schemeFor(AppTheme theme)
{
    return colorSchemeFor(theme);
}

// Runs from top to bottom because only y changes between the start and end points, and the
// coordinates are relative to the painted box, so one string fits any widget height. The result is
// a brush: it suits background properties, while text and border placeholders need a flat colour.
QString vgrad(const QString& top, const QString& bottom)
{
    return QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)").arg(top, bottom);
}

// Fills the upper-case placeholders of kGlossyChrome. The shaded surfaces are derived from just
// two scheme colours, bgPrimary and bgSecondary, so a change to either shifts panels, headers,
// buttons and tabs together.
QString glossyChrome(const ColorScheme& s)
{
    // A resting button fades from white down to a darkened bgSecondary. The pressed one uses the
    // same two colours the other way round, which makes it look pushed in, and the hover one ends
    // in the undarkened bgSecondary, so it looks brighter.
    const QList<QPair<QString, QString>> fills = {
        {QStringLiteral("%PANEL%"), vgrad(lighter(s.bgPrimary, 108), s.bgPrimary)},
        {QStringLiteral("%RAISED%"), vgrad(lighter(s.bgSecondary, 104), darker(s.bgSecondary, 108))},
        {QStringLiteral("%BTNHI%"), vgrad(QStringLiteral("#ffffff"), s.bgSecondary)},
        {QStringLiteral("%BTNDN%"), vgrad(darker(s.bgSecondary, 112), QStringLiteral("#ffffff"))},
        {QStringLiteral("%BTN%"), vgrad(QStringLiteral("#ffffff"), darker(s.bgSecondary, 112))},
        {QStringLiteral("%HEADER%"), vgrad(lighter(s.bgPrimary, 112), darker(s.bgPrimary, 106))},
        {QStringLiteral("%EDGE%"), s.border},
        {QStringLiteral("%ALT%"), s.bgSecondary},
        {QStringLiteral("%FOCUS%"), s.focus},
        {QStringLiteral("%ACCENTFILL%"), s.accentFill},
        {QStringLiteral("%ACCENT%"), s.accent},
        {QStringLiteral("%DISABLEDTEXT%"), s.disabledText},
        {QStringLiteral("%DISABLED%"), s.disabledBg},
        {QStringLiteral("%TEXTSECONDARY%"), s.textSecondary},
        {QStringLiteral("%TEXT%"), s.text},
    };
    // Each name carries its closing percent sign, so "%BTN%" can't match inside "%BTNHI%", nor
    // "%TEXT%" inside "%TEXTSECONDARY%", and the order of the list doesn't matter. Matching is
    // case-sensitive, which keeps these names apart from lower-case ones such as "%text%" that
    // appStylesheet fills later.
    QString css = QString::fromLatin1(kGlossyChrome);
    for (const auto& [placeholder, value] : fills)
        css.replace(placeholder, value);
    return css;
}

// Writes the rules for one value of the "kind" property: four button states plus the label with
// the same kind. No padding is set here; it comes from the chrome's QPushButton rule or, for
// Native, from kNativePadding.
QString kindBlock(const QString& kind, const QString& fill, const QString& disabledBg, const QString& disabledText)
{
    // The attribute selector is more specific than a plain QPushButton rule, so these fills win
    // over the chrome's button background wherever both match.
    const QString button = QStringLiteral("QPushButton[kind=\"%1\"]").arg(kind);
    QString css;
    css += QStringLiteral("%1 { background-color: %2; color: white; border: none; font-weight: bold; border-radius: 5px; }\n")
               .arg(button, fill);
    // Hover and pressed are derived from the fill, about 11% and 23% darker, so a scheme needs one
    // colour per kind. They must follow the base rule, and pressed must follow hover: a pressed
    // button is normally hovered as well, and of two equally specific rules the later one wins.
    css += QStringLiteral("%1:hover { background-color: %2; }\n").arg(button, darker(fill, 112));
    css += QStringLiteral("%1:pressed { background-color: %2; }\n").arg(button, darker(fill, 130));
    css += QStringLiteral("%1:disabled { background-color: %2; color: %3; }\n").arg(button, disabledBg, disabledText);
    // The label takes the fill as its text colour, not as a background. Chips and banners get
    // their backgrounds from the "role" rules in the shared block.
    css += QStringLiteral("QLabel[kind=\"%1\"] { color: %2; }\n").arg(kind, fill);
    return css;
}

// The window manager's icon and buttons beside a title, in pixels.
constexpr int kTitleBarChrome = 140;

// Re-polishes a shown widget when one of the style properties changes, so
// the style sheet's attribute selectors are matched again; widens message
// boxes so their titles are not cut.
class StylePropertyWatcher : public QObject {
public:
    using QObject::QObject;

    // Installed on the application object, so events of other objects pass through here before
    // they reach their receivers. The type checks come first to keep the common case cheap, and
    // the base class result lets the event go on to its target.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Show is sent before the box appears, so a spacer added now still counts when the box
        // works out its size.
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(watched))
                widenForTitle(box);
        }
        if (event->type() == QEvent::DynamicPropertyChange) {
            // Objects that aren't widgets get this event as well, and for them the cast gives
            // null, which the condition below rejects.
            auto* widget = qobject_cast<QWidget*>(watched);
            const QByteArray name = static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName();
            // A widget that hasn't been polished yet is skipped: its first polish reads the
            // properties as they stand then, so restyling it now would be wasted work.
            if (widget && widget->testAttribute(Qt::WA_WState_Polished) && isStyleProperty(name)) {
                // The style sheet style remembers which rules matched a widget. Unpolish drops
                // that result and polish matches again with the new property value; without the
                // pair the old look would stay. The update then asks for a repaint.
                widget->style()->unpolish(widget);
                widget->style()->polish(widget);
                widget->update();
            }
        }
        return QObject::eventFilter(watched, event);
    }

    // Room for the title beside the window manager's icon and buttons; the
    // box sizes itself from its layout when it is shown, just after this.
    static void widenForTitle(QMessageBox* box)
    {
        // The spacer needs a grid to sit in. With another layout the box is left at its own width.
        auto* grid = qobject_cast<QGridLayout*>(box->layout());
        if (!grid || box->property("titleRoom").toBool())
            return;
        // Marks the box so that showing it again doesn't add a second spacer row. Setting the
        // property sends a DynamicPropertyChange back through eventFilter, which ignores it
        // because isStyleProperty doesn't know the name.
        box->setProperty("titleRoom", true);
        // Measured in bold because a title bar may draw its text bold, and bold text usually runs
        // wider. The copy leaves the box's own font alone.
        QFont titleFont = box->font();
        titleFont.setBold(true);
        // A title that measures 200 px asks for 340 px; an empty one still asks for 140.
        const int width = QFontMetrics(titleFont).horizontalAdvance(box->windowTitle()) + kTitleBarChrome;
        // The spacer goes into a new row below the last one and spans all columns, so it sets a
        // lower limit for the whole box instead of stretching one column. Its height is 0, so it
        // adds no content height of its own, and the layout takes ownership of it.
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }

private:
    // These are the properties that the sheet's attribute selectors test. A selector on a further
    // property needs its name here too, or changing that property on a shown widget won't restyle
    // it.
    static bool isStyleProperty(const QByteArray& name)
    {
        return name == "role" || name == "kind" || name == "textScale" || name == "display" || name == "bold";
    }
};

// May be called on each theme change: the filter is added once and stays, since it holds no theme
// data and works with whatever sheet is set.
void watchStyleProperties(QApplication* app)
{
    static const char* const kWatcherName = "quorvaneStylePropertyWatcher";
    // The watcher is found by object name because its class has no Q_OBJECT macro, so findChild
    // can't look it up by its own type. A second filter would polish each changed widget twice.
    if (app->findChild<QObject*>(QLatin1String(kWatcherName), Qt::FindDirectChildrenOnly))
        return;
    // The application is the parent, so the watcher lives as long as the object it filters.
    auto* watcher = new StylePropertyWatcher(app);
    watcher->setObjectName(QLatin1String(kWatcherName));
    app->installEventFilter(watcher);
}

} // namespace

// Depends on its arguments alone. Classic and Silver get Fusion whatever is offered, so their
// sheets draw over the same base on each platform; the other themes take a platform style if there
// is one.
QString appStyleName(AppTheme theme, const QStringList& offeredStyles)
{
    const QString fusion = QStringLiteral("Fusion");
    if (theme == AppTheme::Classic || theme == AppTheme::Silver)
        return fusion;
    // The order is the preference: with both "windowsvista" and "windows" offered, the first is
    // taken. Case is ignored in the comparison, and the spelling returned is the one from this
    // list, so an offered "Windows" comes back as "windows"; QStyleFactory::create ignores case as
    // well.
    for (const char* candidate : {"windowsvista", "macos", "macintosh", "windows"}) {
        const QString name = QString::fromLatin1(candidate);
        if (offeredStyles.contains(name, Qt::CaseInsensitive))
            return name;
    }
    // Reached when no listed style is offered, for example when the list holds only "Fusion" or is
    // empty.
    return fusion;
}

QString appStyleName(AppTheme theme)
{
    return appStyleName(theme, QStyleFactory::keys());
}

// Covers what the sheet doesn't draw, such as parts painted by the widget style and links in rich
// text. Roles that aren't listed keep the value of a default-constructed palette.
QPalette appPalette(AppTheme theme)
{
    const ColorScheme s = schemeFor(theme);
    QPalette palette;
    const QList<QPair<QPalette::ColorRole, QString>> roles = {
        {QPalette::Window, s.bgPrimary},        {QPalette::WindowText, s.text},
        {QPalette::Base, s.inputBg},            {QPalette::AlternateBase, s.bgSecondary},
        {QPalette::Text, s.text},               {QPalette::Button, s.bgSecondary},
        {QPalette::ButtonText, s.text},         {QPalette::Highlight, s.accent},
        {QPalette::HighlightedText, QStringLiteral("#ffffff")},
        {QPalette::PlaceholderText, s.textSecondary},
        {QPalette::ToolTipBase, s.bgSecondary}, {QPalette::ToolTipText, s.text},
        // Rich text takes its link colour from here when the text is set,
        // whatever palette the label holds.
        {QPalette::Link, s.info},               {QPalette::LinkVisited, s.info},
    };
    // Setting a role without naming a group also sets the disabled group, so the palette doesn't
    // dim disabled text. The ":disabled" rules in the sheet do that.
    for (const auto& [role, colour] : roles)
        palette.setColor(role, QColor(colour)); // all colour groups alike
    return palette;
}

// Blocks are joined first and filled afterwards, so one pass over the radii and colours serves
// whichever blocks the theme has. Rule order matters throughout: where two rules are equally
// specific, the later one wins.
QString appStylesheet(AppTheme theme)
{
    const ColorScheme scheme = schemeFor(theme);
    QString css;
    // Silver's chrome arrives with its own placeholders already filled. Native gets no chrome
    // block at all, which leaves its ordinary controls to the platform style.
    if (theme == AppTheme::Silver)
        css += glossyChrome(scheme);
    else if (theme != AppTheme::Native)
        css += QString::fromLatin1(kStandardChrome);
    // After the chrome, so that a shared rule wins over an equally specific chrome rule. For
    // Native it is the first block, and its colours still come from the scheme.
    css += QString::fromLatin1(kSharedBlock);
    css += QString::fromLatin1(theme == AppTheme::Native ? kNativePadding : kScrollBars);

    // Only the standard chrome has radius placeholders, so for Silver and Native these three
    // replacements find nothing. Classic gets nearly square 2px corners; Light and Dark get 8px on
    // groups, 6px on tabs and 5px elsewhere.
    const bool classic = theme == AppTheme::Classic;
    css.replace(QStringLiteral("%radGroup%"), classic ? QStringLiteral("2px") : QStringLiteral("8px"));
    css.replace(QStringLiteral("%radTab%"), classic ? QStringLiteral("2px") : QStringLiteral("6px"));
    css.replace(QStringLiteral("%rad%"), classic ? QStringLiteral("2px") : QStringLiteral("5px"));
    // The field name is the placeholder name: the entry "bgPrimary" replaces each "%bgPrimary%". A
    // placeholder with no matching entry would stay in the sheet as text that Qt can't read as a
    // colour, so a new one needs a scheme field of the same name.
    for (const auto& [field, colour] : colorSchemeEntries(scheme)) {
        if (isStyleSheetColour(field))
            css.replace(QLatin1Char('%') + field + QLatin1Char('%'), colour);
    }

    // The names are the values widgets set in their "kind" property. The fills come from the
    // scheme's fill colours, made to carry the white text that kindBlock sets, rather than from
    // the plain accent, error and warning colours.
    const QList<QPair<QString, QString>> kinds = {
        {QStringLiteral("primary"), scheme.accentFill},
        {QStringLiteral("danger"), scheme.errorFill},
        {QStringLiteral("warning"), scheme.warningFill},
        {QStringLiteral("info"), scheme.accentSecondaryFill},
        {QStringLiteral("tertiary"), scheme.tertiaryFill},
    };
    // Appended after the replacements because these rules hold finished colours and no
    // placeholders.
    for (const auto& [kind, fill] : kinds)
        css += kindBlock(kind, fill, scheme.disabledBg, scheme.disabledText);
    // "success" gets a label rule here but no button rule, which is why it isn't in the list
    // above.
    css += QStringLiteral("QLabel[kind=\"success\"] { color: %1; }\n").arg(scheme.success);
    return css;
}

// Can be called again to change theme while the program runs, since each step replaces the former
// setting.
void applyAppTheme(AppTheme theme)
{
    // The cast gives null both when no application object exists and when it isn't a widget
    // application. Styles and style sheets need a QApplication, so the call then logs and changes
    // nothing.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        qWarning() << "[AppStyle] no widget application; theme not applied";
        return;
    }
    // create returns null for a style it can't make, and the current style then stays. On success
    // the application takes ownership of the new style.
    if (QStyle* style = QStyleFactory::create(appStyleName(theme)))
        QApplication::setStyle(style);
    // Must come after setStyle: for Native the palette is read from the style now in use, and
    // before the switch that would be the previous theme's style.
    QApplication::setPalette(theme == AppTheme::Native ? QApplication::style()->standardPalette()
                                                       : appPalette(theme));
    app->setStyleSheet(appStylesheet(theme));
    watchStyleProperties(app);
}

// Needs a running GUI application, because the font database and the application font belong to
// it. The families registered here are the ones the style sheet asks for by name.
bool registerAppFonts()
{
    // A missing Manrope is only logged. It is used for totals and display labels, where Qt
    // substitutes another family, so the return value doesn't depend on it.
    if (QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Manrope.ttf")) < 0)
        qWarning() << "[AppStyle] Manrope font missing from the resources";
    if (QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Inter.ttf")) < 0) {
        qWarning() << "[AppStyle] Inter font missing from the resources";
        return false;
    }
    // Starts from the current application font so that its size and weight are kept and only the
    // family changes.
    QFont font = QGuiApplication::font();
    font.setFamily(QStringLiteral("Inter"));
    QGuiApplication::setFont(font);
    return true;
}
