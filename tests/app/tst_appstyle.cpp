/*
 * Checks how a theme becomes a look, from the pure functions up to live widgets. The first tests
 * read what `appStyleName`, `appStylesheet` and `appPalette` return, mostly by searching the style
 * sheet for exact rule text, so even a change of spacing in a rule fails them. The later ones call
 * `applyAppTheme`, show a `SampleDialog` and read fills from grabbed pixels and text colours from
 * widget palettes. Theme, style sheet, palette and font belong to the one application object and
 * carry over from test to test, so the tests that show widgets begin by applying the theme they
 * need.
 */
#include "app/appstyle.h"
#include "app/dialogkit.h"

#include "support/testenv.h"

#include <QMessageBox>
#include <QFile>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>

// Lets the data tables carry an AppTheme through addColumn and QFETCH.
Q_DECLARE_METATYPE(AppTheme)

namespace {

// Native is in this list, so tests that loop over it may rely only on what holds without a window
// background or scroll bar rules. Tests of the full sheet spell out the other four themes instead.
const QList<AppTheme> kAllThemes = {AppTheme::Light, AppTheme::Dark, AppTheme::Classic, AppTheme::Native,
                                    AppTheme::Silver};

// A small dialog as the windows build them: a title, a banner, a chip, an
// editor, a plain button and a footer with a primary button.
class SampleDialog : public BaseDialog {
public:
    // The dynamic properties `role` and `kind` are what the style sheet's selectors match. They
    // are set before the dialog is shown, so the first polish already sees them; the note and the
    // plain button start without either.
    SampleDialog()
        : BaseDialog(QStringLiteral("Close Shift"), nullptr, QSize(460, 330), QSize(-1, -1))
    {
        auto* layout = new QVBoxLayout(this);
        title = new QLabel(QStringLiteral("Close the current shift"), this);
        title->setProperty("role", QStringLiteral("dialogTitle"));
        banner = new QLabel(QStringLiteral("Cash counted matches the expected total."), this);
        banner->setProperty("role", QStringLiteral("banner"));
        banner->setProperty("kind", QStringLiteral("success"));
        chip = new QLabel(QStringLiteral("Shift #12"), this);
        chip->setProperty("role", QStringLiteral("chip"));
        chip->setProperty("kind", QStringLiteral("primary"));
        note = new QLabel(QStringLiteral("Counted by the cashier on duty"), this);
        editor = new QLineEdit(QStringLiteral("12,500.00"), this);
        plain = new QPushButton(QStringLiteral("Plain"), this);
        // Wide enough that the centred caption stays clear of the left edge, where `fillOf` takes
        // its sample. The primary button gets the same width for the same reason.
        plain->setMinimumWidth(160);
        layout->addWidget(title);
        layout->addWidget(banner);
        layout->addWidget(chip, 0, Qt::AlignLeft);
        layout->addWidget(note);
        layout->addWidget(editor);
        layout->addWidget(plain, 0, Qt::AlignLeft);
        layout->addStretch(1);
        primary = addFooter(layout, QStringLiteral("Close Shift"), BaseDialog::Cancel);
        primary->setMinimumWidth(160);
    }

    QLabel* title;
    QLabel* banner;
    QLabel* chip;
    QLabel* note;
    QLineEdit* editor;
    QPushButton* plain;
    QPushButton* primary;
};

// A colour well inside a button, away from its text and its rounded corners.
QString fillOf(QWidget* button)
{
    // Grabbing renders the widget afresh with its present style. The sample is six pixels in at
    // mid-height: a button 40 pixels high is read at (6, 20).
    const QImage image = button->grab().toImage();
    return QColor(image.pixel(6, image.height() / 2)).name();
}

QString textColourOf(QWidget* widget)
{
    // Asks the palette that the style sheet has written its colour into, instead of reading
    // pixels, where antialiased glyph edges would blend text with background.
    return widget->palette().color(widget->foregroundRole()).name();
}

} // namespace

class TestAppStyle : public QObject {
    Q_OBJECT
private slots:
    void styleName_data();
    void styleName();
    void stylesheetIsComplete();
    void stylesheetBlocksPerTheme();
    void radii_data();
    void radii();
    void kindColours();
    void palette();
    void shownDialogFollowsEveryTheme();
    void propertyChangeRestylesShownWidget_data();
    void propertyChangeRestylesShownWidget();
    void buttonKindsWithoutALook();
    void messageBoxesFitTheirTitle();
    void fontsComeFromResources_data();
    void fontsComeFromResources();
    // Slots run in the order declared here. This one replaces the application font for the rest of
    // the run, so it stays last and the widget tests before it keep the font they started with.
    void registerFontsMakesInterTheApplicationFont();
};

void TestAppStyle::styleName_data()
{
    QTest::addColumn<AppTheme>("theme");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QString>("expected");

    // The lists stand in for the styles a platform offers, so the choices for each system can be
    // tested on any machine. A platform style comes back in lower case (WindowsVista as
    // windowsvista) while the fallback keeps its capital, and the comparison is case-sensitive.
    const QStringList windows{"Windows", "WindowsVista", "Fusion"};
    const QStringList linux{"Windows", "Fusion"};
    const QStringList mac{"macOS", "Fusion", "Windows"};
    const QStringList fusionOnly{"Fusion"};
    QTest::newRow("classic on windows") << AppTheme::Classic << windows << "Fusion";
    QTest::newRow("silver on windows") << AppTheme::Silver << windows << "Fusion";
    // The vista style wins although Windows stands before it in the list, so the order offered
    // does not decide.
    QTest::newRow("light on windows") << AppTheme::Light << windows << "windowsvista";
    QTest::newRow("dark on windows") << AppTheme::Dark << windows << "windowsvista";
    QTest::newRow("native on windows") << AppTheme::Native << windows << "windowsvista";
    QTest::newRow("native on mac") << AppTheme::Native << mac << "macos";
    QTest::newRow("light, old mac name") << AppTheme::Light << QStringList{"Macintosh"} << "macintosh";
    QTest::newRow("native on linux") << AppTheme::Native << linux << "windows";
    QTest::newRow("light on linux") << AppTheme::Light << linux << "windows";
    // Fusion is the answer both when it is the sole style on offer and when the list is empty; the
    // function never returns an empty name here.
    QTest::newRow("nothing known") << AppTheme::Light << fusionOnly << "Fusion";
    QTest::newRow("nothing offered") << AppTheme::Dark << QStringList() << "Fusion";
}

void TestAppStyle::styleName()
{
    QFETCH(AppTheme, theme);
    QFETCH(QStringList, offered);
    QFETCH(QString, expected);
    QCOMPARE(appStyleName(theme, offered), expected);
}

void TestAppStyle::stylesheetIsComplete()
{
    // Matches a name between percent signs, the form of a placeholder left unfilled in the sheet's
    // template. A lone percent sign or a number such as 50% does not match.
    const QRegularExpression placeholder(QStringLiteral("%[A-Za-z]+%"));
    const AppTheme managerTheme = ThemeManager::instance()->theme();
    for (AppTheme theme : kAllThemes) {
        const QString css = appStylesheet(theme);
        QVERIFY2(!placeholder.match(css).hasMatch(), qPrintable(placeholder.match(css).captured()));
        QCOMPARE(css.count(QLatin1Char('{')), css.count(QLatin1Char('}')));
        // Building a sheet is repeatable and, as the check after the loop shows, leaves the theme
        // manager's current theme alone, so a sheet can be made for a theme that is not in use.
        QCOMPARE(appStylesheet(theme), css);
    }
    QCOMPARE(ThemeManager::instance()->theme(), managerTheme);
}

void TestAppStyle::stylesheetBlocksPerTheme()
{
    const QString native = appStylesheet(AppTheme::Native);
    // Native leaves window backgrounds and scroll bars to the platform's style, and gives buttons
    // that have a kind nothing but padding in the rule checked below.
    QVERIFY(!native.contains(QStringLiteral("QMainWindow, QDialog")));
    QVERIFY(!native.contains(QStringLiteral("QScrollBar")));
    QVERIFY(!native.contains(QStringLiteral("QLabel[kind=\"secondary\"]")));
    QVERIFY(native.contains(QStringLiteral("QPushButton[kind] { padding: 10px 14px; }")));
    // Its banners and totals carry the Light colours.
    QVERIFY(native.contains(QStringLiteral("background-color: #e8f5e9; border: 1px solid #b6dfb9; color: #1e7d34;")));

    for (AppTheme theme : {AppTheme::Light, AppTheme::Dark, AppTheme::Classic, AppTheme::Silver}) {
        const QString css = appStylesheet(theme);
        QVERIFY(css.contains(QStringLiteral("QScrollBar:vertical")));
        // Looks for the bare selector with its closing bracket right after `kind`, so rules such
        // as [kind="primary"] do not count as a match.
        QVERIFY(!css.contains(QStringLiteral("QPushButton[kind] {")));
        QVERIFY(css.contains(QStringLiteral("QLabel[kind=\"secondary\"]")));
    }

    const QString silver = appStylesheet(AppTheme::Silver);
    QVERIFY(silver.contains(QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #")));
    QVERIFY(silver.contains(QStringLiteral("QDateTimeEdit { background: #ffffff; border: 1px solid #8a929e;")));
    QVERIFY(silver.contains(QStringLiteral("QDoubleSpinBox:focus { border: 1px solid #5b8fd9; }")));
    QVERIFY(!silver.contains(QStringLiteral("QDateEdit:focus")));
}

void TestAppStyle::radii_data()
{
    // The columns are the corner radii of group boxes, tabs and input controls. Classic uses 2px
    // for all three; Light and Dark step down from 8px to 6px to 5px.
    QTest::addColumn<AppTheme>("theme");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("control");
    QTest::newRow("classic") << AppTheme::Classic << "2px" << "2px" << "2px";
    QTest::newRow("light") << AppTheme::Light << "8px" << "6px" << "5px";
    QTest::newRow("dark") << AppTheme::Dark << "8px" << "6px" << "5px";
}

void TestAppStyle::radii()
{
    QFETCH(AppTheme, theme);
    QFETCH(QString, group);
    QFETCH(QString, tab);
    QFETCH(QString, control);
    const QString css = appStylesheet(theme);
    // Holds the border colour alone, not the whole scheme.
    const QString scheme = colorSchemeFor(theme).border;
    // The three-argument arg() fills its markers in one pass, so a percent sign inside a value
    // could not be taken for a marker.
    QVERIFY(css.contains(QStringLiteral("QGroupBox { background-color: %1; border: 2px solid %2; border-radius: %3;")
                             .arg(colorSchemeFor(theme).bgSecondary, scheme, group)));
    // The single value fills both markers: Light gives 6px for the left and the right corner.
    QVERIFY(css.contains(QStringLiteral("border-top-left-radius: %1; border-top-right-radius: %1;").arg(tab)));
    // The control radius appears in two rules, one with a 2px border and 6px padding, the next
    // with a 1px border and 10px padding, and both have to follow the theme.
    QVERIFY(css.contains(QStringLiteral("border: 2px solid %1; border-radius: %2; padding: 6px;").arg(scheme, control)));
    QVERIFY(css.contains(QStringLiteral("border: 1px solid %1; border-radius: %2; padding: 10px;").arg(scheme, control)));
}

void TestAppStyle::kindColours()
{
    const ColorScheme dark = colorSchemeFor(AppTheme::Dark);
    const QString css = appStylesheet(AppTheme::Dark);
    // darker() divides the HSV value by the factor over 100. The value of #1e7d34 is 125, so hover
    // comes to about 112 and pressed to about 96.
    const QString hover = QColor(QStringLiteral("#1e7d34")).darker(112).name();
    const QString pressed = QColor(QStringLiteral("#1e7d34")).darker(130).name();
    QVERIFY(css.contains(QStringLiteral("QPushButton[kind=\"primary\"] { background-color: #1e7d34; color: white;")));
    QVERIFY(css.contains(QStringLiteral("QPushButton[kind=\"primary\"]:hover { background-color: %1; }").arg(hover)));
    QVERIFY(css.contains(QStringLiteral("QPushButton[kind=\"primary\"]:pressed { background-color: %1; }").arg(pressed)));
    QVERIFY(css.contains(QStringLiteral("QPushButton[kind=\"primary\"]:disabled { background-color: %1; color: %2; }")
                             .arg(dark.disabledBg, dark.disabledText)));
    // Pins the success label as the last rule of the sheet, final newline included. Between
    // selectors of equal weight the later one wins, so anything appended after it could override
    // it.
    QVERIFY(css.endsWith(QStringLiteral("QLabel[kind=\"success\"] { color: #2ecc71; }\n")));
}

void TestAppStyle::palette()
{
    for (AppTheme theme : {AppTheme::Light, AppTheme::Dark, AppTheme::Classic, AppTheme::Silver}) {
        const ColorScheme s = colorSchemeFor(theme);
        const QPalette p = appPalette(theme);
        const QList<QPair<QPalette::ColorRole, QString>> roles = {
            {QPalette::Window, s.bgPrimary},       {QPalette::WindowText, s.text},
            {QPalette::Base, s.inputBg},           {QPalette::AlternateBase, s.bgSecondary},
            {QPalette::Text, s.text},              {QPalette::Button, s.bgSecondary},
            {QPalette::ButtonText, s.text},        {QPalette::Highlight, s.accent},
            {QPalette::HighlightedText, "#ffffff"}, {QPalette::PlaceholderText, s.textSecondary},
            {QPalette::ToolTipBase, s.bgSecondary}, {QPalette::ToolTipText, s.text},
        };
        // The disabled group is expected to carry the same colours as the active one; the greyed
        // look of a primary button comes from its :disabled rule in the style sheet.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            for (const auto& [role, colour] : roles)
                QCOMPARE(p.color(group, role).name(), colour);
        }
    }

    // Native has no scheme palette to compare with, so it is measured against the running style's
    // own standard palette.
    applyAppTheme(AppTheme::Native);
    QCOMPARE(QApplication::palette().color(QPalette::Window), QApplication::style()->standardPalette().color(QPalette::Window));
    // The style sheet wraps the style; take it off to see the style itself.
    const auto baseStyleName = [](AppTheme theme) {
        // Order matters: applying the theme sets the style and the sheet, then clearing the sheet
        // uncovers the style. The application is left without a sheet until a theme is applied
        // again.
        applyAppTheme(theme);
        qApp->setStyleSheet(QString());
        return QApplication::style()->name();
    };
    QCOMPARE(baseStyleName(AppTheme::Dark), appStyleName(AppTheme::Dark).toLower());
    // Has to come before the Silver line, while the palette set for Dark is still in place.
    QCOMPARE(QApplication::palette().color(QPalette::Window).name(), QStringLiteral("#1e1e1e"));
    QCOMPARE(baseStyleName(AppTheme::Silver), QStringLiteral("fusion"));
    QCOMPARE(baseStyleName(AppTheme::Classic), QStringLiteral("fusion"));
}

void TestAppStyle::shownDialogFollowsEveryTheme()
{
    applyAppTheme(AppTheme::Light);
    // One dialog stays open through all the themes, so this covers restyling of existing widgets
    // and not just the styling of new ones.
    SampleDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    for (AppTheme theme : kAllThemes) {
        applyAppTheme(theme);
        const ColorScheme s = colorSchemeFor(theme);
        const QImage shot = dialog.grab().toImage();
        shot.save(QStringLiteral("/tmp/quorvane-sample-dialog-%1.png").arg(int(theme)));

        QCOMPARE(fillOf(dialog.primary), s.accentFill);
        // Chip text is white in all five themes, because a chip is filled with its kind's colour;
        // a banner shows its kind in the text colour instead.
        QCOMPARE(textColourOf(dialog.chip), QStringLiteral("#ffffff"));
        QCOMPARE(textColourOf(dialog.banner), s.success);
        // Native is left out because its sheet sets no window background, and Silver is not held
        // to these two colours either.
        if (theme == AppTheme::Light || theme == AppTheme::Dark || theme == AppTheme::Classic) {
            QCOMPARE(QColor(shot.pixel(2, 2)).name(), s.bgPrimary);
            QCOMPARE(textColourOf(dialog.note), s.text);
        }
    }
    // The dismiss button keeps the plain look.
    applyAppTheme(AppTheme::Light);
    // `plain` has no kind, so it shows the scheme's secondary background.
    QCOMPARE(fillOf(dialog.plain), colorSchemeFor(AppTheme::Light).bgSecondary);
}

void TestAppStyle::propertyChangeRestylesShownWidget_data()
{
    QTest::addColumn<AppTheme>("theme");
    for (AppTheme theme : kAllThemes)
        QTest::newRow(qPrintable(QString::number(int(theme)))) << theme;
}

// Changes properties on a visible dialog and expects the new look at once. Qt does not re-evaluate
// property selectors on setProperty by itself, and the test makes no polish call, so the
// application's own code has to do the restyling.
void TestAppStyle::propertyChangeRestylesShownWidget()
{
    QFETCH(AppTheme, theme);
    applyAppTheme(theme);
    const ColorScheme s = colorSchemeFor(theme);
    SampleDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // Remembered from the screen and not taken from the scheme, because under Native the platform
    // decides this fill.
    const QString plainFill = fillOf(dialog.plain);
    dialog.plain->setProperty("kind", QStringLiteral("danger"));
    QCOMPARE(fillOf(dialog.plain), s.errorFill);
    dialog.plain->setProperty("kind", QStringLiteral("info"));
    QCOMPARE(fillOf(dialog.plain), s.accentSecondaryFill);
    // An invalid QVariant removes the dynamic property altogether, so [kind] selectors stop
    // matching and the first fill returns.
    dialog.plain->setProperty("kind", QVariant());
    QCOMPARE(fillOf(dialog.plain), plainFill);

    dialog.note->setProperty("kind", QStringLiteral("warning"));
    QCOMPARE(textColourOf(dialog.note), s.warningFill);

    // Kept to prove that 20 points is a change and not the size the label already had.
    const int before = dialog.note->font().pointSize();
    dialog.note->setProperty("textScale", QStringLiteral("2xl"));
    QCOMPARE(dialog.note->font().pointSize(), 20);
    QVERIFY(dialog.note->font().pointSize() != before);
    QVERIFY(!dialog.note->font().bold());
    // Scale, weight and family are separate properties that add up on one label: the size set
    // above stays while bold is switched on.
    dialog.note->setProperty("bold", QStringLiteral("true"));
    QVERIFY(dialog.note->font().bold());
    dialog.note->setProperty("display", QStringLiteral("true"));
    // family() returns the name asked for, not the font found, so this holds even where Manrope is
    // not loaded.
    QCOMPARE(dialog.note->font().family(), QStringLiteral("Manrope"));

    dialog.chip->setProperty("kind", QStringLiteral("danger"));
    // Two pixels from the left edge at mid-height lies inside the chip's fill and ahead of its
    // text. The same kind, danger, gives a chip the fill colour and a banner the text colour.
    QCOMPARE(QColor(dialog.chip->grab().toImage().pixel(2, dialog.chip->height() / 2)).name(), s.errorFill);
    dialog.banner->setProperty("kind", QStringLiteral("danger"));
    QCOMPARE(textColourOf(dialog.banner), s.error);
}

void TestAppStyle::buttonKindsWithoutALook()
{
    applyAppTheme(AppTheme::Light);
    SampleDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QString plainFill = fillOf(dialog.plain);
    // These kinds have no rule for buttons, so the button keeps its plain fill, as it does for a
    // name the sheet does not know. Labels do have rules for success and secondary.
    for (const char* kind : {"success", "secondary", "unknown"}) {
        dialog.plain->setProperty("kind", QString::fromLatin1(kind));
        QCOMPARE(fillOf(dialog.plain), plainFill);
    }
    // A label of kind "secondary" has no rule in the Native sheet.
    dialog.note->setProperty("kind", QStringLiteral("secondary"));
    QCOMPARE(textColourOf(dialog.note), colorSchemeFor(AppTheme::Light).textSecondary);
    // The label keeps its kind while the theme changes under it, so a colour left over from Light
    // would show up here.
    applyAppTheme(AppTheme::Native);
    QVERIFY(textColourOf(dialog.note) != colorSchemeFor(AppTheme::Light).textSecondary);
}

void TestAppStyle::fontsComeFromResources_data()
{
    QTest::addColumn<QString>("font");
    QTest::addColumn<QString>("licence");
    QTest::addColumn<QString>("family");
    QTest::newRow("Manrope") << ":/fonts/Manrope.ttf" << ":/fonts/Manrope-LICENSE.txt" << "Manrope";
    QTest::newRow("Inter") << ":/fonts/Inter.ttf" << ":/fonts/Inter-LICENSE.txt" << "Inter";
}

void TestAppStyle::fontsComeFromResources()
{
    QFETCH(QString, font);
    QFETCH(QString, licence);
    QFETCH(QString, family);
    // Loading from the resource fails when the file is missing, whatever the
    // system has installed.
    const int id = QFontDatabase::addApplicationFont(font);
    // addApplicationFont returns -1 on failure, so zero is a valid id.
    QVERIFY2(id >= 0, qPrintable(font));
    QVERIFY(QFontDatabase::applicationFontFamilies(id).contains(family));

    QFile text(licence);
    // The licence text has to ship in the resources next to its font.
    QVERIFY(text.open(QIODevice::ReadOnly));
    const QByteArray body = text.readAll();
    QVERIFY(body.contains("License: OFL-1.1"));
    QVERIFY(body.contains("Open Font License"));
}

void TestAppStyle::registerFontsMakesInterTheApplicationFont()
{
    // Taken before registering, to show that the family is replaced while the user's point size
    // stays.
    const int size = QGuiApplication::font().pointSize();
    QVERIFY(registerAppFonts());
    QCOMPARE(QGuiApplication::font().family(), QStringLiteral("Inter"));
    QCOMPARE(QGuiApplication::font().pointSize(), size);
}

QUORVANE_TEST_MAIN(TestAppStyle)
// A short text must not leave the title cut in the window manager's bar.
void TestAppStyle::messageBoxesFitTheirTitle()
{
    applyAppTheme(AppTheme::Light);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Validation Error"), QStringLiteral("Too short."),
                    QMessageBox::Ok);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // Measures the title in bold, which is wider than the box's normal text, and asks for 140
    // pixels on top: a title 120 pixels wide needs a box of at least 260. The message is kept
    // short so that it cannot supply the width itself.
    QFont bold = box.font();
    bold.setBold(true);
    QVERIFY2(box.width() >= QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + 140,
             qPrintable(QString::number(box.width())));
}

#include "tst_appstyle.moc"
