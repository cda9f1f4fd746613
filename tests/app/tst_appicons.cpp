/*
 * Checks the application's line icons by their pixels. Data tables give an icon value, and
 * `render` turns it into a 192 by 192 image whose alpha and colour are then read at chosen points
 * or across the whole picture. The tests cover three rules: strokes are opaque while the insides
 * of shapes stay empty, the pen takes the palette's ButtonText colour, and a number outside the
 * icon set still gives an image of full size with nothing drawn. The palette is shared by the
 * whole application, so a test that changes it has to put it back.
 */
#include "app/appicons.h"

#include "support/testenv.h"

#include <QPalette>

// Lets the data tables carry an AppIcon inside a QVariant, which addColumn and QFETCH rely on.
Q_DECLARE_METATYPE(AppIcon)

namespace {

QImage render(AppIcon icon)
{
    // The result is a detached picture, so a palette change after this call no longer affects it.
    // ARGB32 stores colour without premultiplied alpha.
    return appIcon(icon).pixmap(192, 192).toImage().convertToFormat(QImage::Format_ARGB32);
}

void useStroke(const QColor& colour)
{
    // Starts from a copy of the current palette, so the other roles keep their colours. The change
    // is application-wide and the caller restores it.
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::ButtonText, colour);
    QGuiApplication::setPalette(palette);
}

// Alpha of a point on the 96-unit grid.
int alphaAt(const QImage& image, qreal x, qreal y)
{
    // 192 pixels over 96 units make two pixels a unit: the point (62, 6) reads pixel (124, 12).
    // Coordinates have to stay below 96.
    return qAlpha(image.pixel(int(x * 2), int(y * 2)));
}

// Overlapping antialiased strokes may round one step off the pen colour.
bool nearColour(QRgb pixel, const QColor& colour)
{
    return qAbs(qRed(pixel) - colour.red()) <= 1 && qAbs(qGreen(pixel) - colour.green()) <= 1
        && qAbs(qBlue(pixel) - colour.blue()) <= 1;
}

bool fullyTransparent(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
        }
    }
    return true;
}

} // namespace

class TestAppIcons : public QObject {
    Q_OBJECT
private slots:
    void glyphs_data();
    void glyphs();
    void strokeFollowsThePalette_data();
    void strokeFollowsThePalette();
    void valuesOutsideTheSetAreTransparent_data();
    void valuesOutsideTheSetAreTransparent();
};

void TestAppIcons::glyphs_data()
{
    QTest::addColumn<AppIcon>("icon");
    QTest::addColumn<QPointF>("onStroke");
    QTest::addColumn<QPointF>("unfilled"); // inside a shape, away from every stroke

    QTest::newRow("cart, first wheel") << AppIcon::NewSale << QPointF(22, 16) << QPointF(38, 76);
    QTest::newRow("cart, second wheel") << AppIcon::NewSale << QPointF(76, 62) << QPointF(70, 76);
    QTest::newRow("clock") << AppIcon::SalesHistory << QPointF(48, 14) << QPointF(30, 48);
    QTest::newRow("box") << AppIcon::Inventory << QPointF(14, 60) << QPointF(30, 62);
    QTest::newRow("warning") << AppIcon::LowStock << QPointF(48, 69) << QPointF(30, 70);
    QTest::newRow("chart") << AppIcon::Reports << QPointF(10, 84) << QPointF(48, 60);
    QTest::newRow("person's head") << AppIcon::Customers << QPointF(48, 15) << QPointF(48, 30);
    QTest::newRow("circular arrow") << AppIcon::Refund << QPointF(62, 6) << QPointF(48, 48);
    QTest::newRow("sliders") << AppIcon::Preferences << QPointF(12, 26) << QPointF(48, 37);
    QTest::newRow("opposed arrows") << AppIcon::Sync << QPointF(12, 34) << QPointF(48, 49);
    QTest::newRow("cylinder") << AppIcon::Backup << QPointF(20, 40) << QPointF(30, 64);
    QTest::newRow("question mark") << AppIcon::Help << QPointF(48, 72) << QPointF(30, 48);
}

void TestAppIcons::glyphs()
{
    QFETCH(AppIcon, icon);
    QFETCH(QPointF, onStroke);
    QFETCH(QPointF, unfilled);

    const QIcon rendered = appIcon(icon);
    // QIcon may hand back a pixmap smaller than the one asked for, so the exact size has to be on
    // offer.
    QVERIFY(rendered.availableSizes().contains(QSize(192, 192)));
    const QImage image = render(icon);
    QCOMPARE(image.size(), QSize(192, 192));
    QCOMPARE(alphaAt(image, onStroke.x(), onStroke.y()), 255);
    QCOMPARE(alphaAt(image, unfilled.x(), unfilled.y()), 0);
    // Unit (1, 1) is pixel (2, 2): the corner is empty because an icon has no background of its
    // own.
    QCOMPARE(alphaAt(image, 1, 1), 0);
    // The bar chart's bars are outlines too.
    if (icon == AppIcon::Reports)
        QCOMPARE(alphaAt(image, 70, 50), 0);
}

void TestAppIcons::strokeFollowsThePalette_data()
{
    QTest::addColumn<AppIcon>("icon");
    // 0 to 10 sits right between the -1 and 11 that the test for outside values uses; a new icon
    // numbered 11 would have to move both bounds.
    for (int value = 0; value <= 10; ++value)
        QTest::newRow(qPrintable(QString::number(value))) << AppIcon(value);
}

void TestAppIcons::strokeFollowsThePalette()
{
    QFETCH(AppIcon, icon);
    const QPalette original = QGuiApplication::palette();
    const QColor lightStroke(QStringLiteral("#212121"));
    const QColor darkStroke(QStringLiteral("#e0e0e0"));
    useStroke(lightStroke);
    const QImage light = render(icon);
    useStroke(darkStroke);
    const QImage dark = render(icon);
    // Restored before the first check, since a failing QCOMPARE returns at once and would leave
    // the dark stroke to later tests.
    QGuiApplication::setPalette(original);

    int opaque = 0;
    for (int y = 0; y < 192; ++y) {
        for (int x = 0; x < 192; ++x) {
            const QRgb l = light.pixel(x, y);
            const QRgb d = dark.pixel(x, y);
            QCOMPARE(qAlpha(l), qAlpha(d)); // the same geometry
            // Half-covered edge pixels are compared by alpha alone; colour is judged where the
            // stroke covers the pixel fully.
            if (qAlpha(l) == 255) {
                ++opaque;
                QVERIFY2(nearColour(l, lightStroke), qPrintable(QColor(l).name()));
                QVERIFY2(nearColour(d, darkStroke), qPrintable(QColor(d).name()));
            }
        }
    }
    // Without this, two blank images would pass the loop.
    QVERIFY(opaque > 0);
}

void TestAppIcons::valuesOutsideTheSetAreTransparent_data()
{
    QTest::addColumn<int>("value");
    QTest::newRow("11") << 11;
    QTest::newRow("200") << 200;
    QTest::newRow("-1") << -1;
}

void TestAppIcons::valuesOutsideTheSetAreTransparent()
{
    QFETCH(int, value);
    const QIcon icon = appIcon(AppIcon(value));
    // An unknown value still yields an icon with a real size, not a null one, so layouts keep
    // their space.
    QVERIFY(icon.availableSizes().contains(QSize(192, 192)));
    const QImage image = render(AppIcon(value));
    QCOMPARE(image.size(), QSize(192, 192));
    QVERIFY(fullyTransparent(image));
}

QUORVANE_TEST_MAIN(TestAppIcons)
#include "tst_appicons.moc"
