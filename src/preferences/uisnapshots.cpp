/*
 * Draws the till window and its dialogs into PNG files over a demo shop that exists for one run.
 * runUiSnapshots saves the theme and application name, enters the sandbox and calls
 * renderDemoShop, which sets up the database, signs in, stores the demo settings and opens the
 * window. From there either makeGallery or makeStorePictures takes the pictures through the same
 * small grab helpers. Everything is undone in reverse order, and the theme keys are written back
 * last, after the sandbox has gone.
 */
#include "preferences/uisnapshots.h"

#include "access/settingsmanager.h"
#include "access/usermanager.h"
#include "app/colorscheme.h"
#include "app/mainwindow.h"
#include "app/startup.h"
#include "data/database.h"
#include "preferences/settingsdialog.h"
#include "preferences/uisnapshotplan.h"
#include "selling/carttotals.h"
#include "selling/cartservice.h"
#include "selling/paymentdialog.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QDebug>
#include <QDir>
#include <QDoubleSpinBox>
#include <QListView>
#include <QPainter>
#include <QRandomGenerator>

#include <memory>

namespace {

// Lets layouts, styles and pending work reach the screen.
void settle()
{
    // Handling events can post new ones, hence several rounds. A round ends early when nothing is
    // pending, so this is a bounded drain and not a fixed delay.
    for (int i = 0; i < 6; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 60);
}

// The image format follows from the file's suffix. A failed save is logged and the run goes on to
// the next picture.
void writeImage(const QImage& image, const QString& folder, const QString& file)
{
    const QString path = QDir(folder).filePath(file);
    if (!image.save(path))
        qWarning() << "could not save" << path;
}

void save(QWidget* widget, const QString& folder, const QString& name)
{
    // A widget that was just shown or restyled has layout and paint events waiting; grabbing
    // before they ran could catch a half-built state.
    settle();
    writeImage(widget->grab().toImage(), folder, name + QStringLiteral(".png"));
}

// The window dimmed, with the dialog centred over it.
QImage overWindow(QWidget* window, QWidget* dialog)
{
    settle();
    // This format has an alpha channel and suits QPainter's blending of the translucent fills
    // below.
    QImage image = window->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage front = dialog->grab().toImage();
    QPainter p(&image);
    // The dimming comes before the dialog is drawn, so the dialog itself keeps its full
    // brightness.
    p.fillRect(image.rect(), QColor(0, 0, 0, 120));
    // A window 1600 wide and a dialog 600 wide give x = 500. A dialog larger than the window gets
    // a negative offset and is cropped evenly at both sides.
    const int x = (image.width() - front.width()) / 2;
    const int y = (image.height() - front.height()) / 2;
    p.fillRect(QRect(x - 2, y - 2, front.width() + 4, front.height() + 4), QColor(0, 0, 0, 90));
    p.drawImage(x, y, front);
    p.end();
    return image;
}

// Ticks the M-Pesa choices and types the amount into the first amount box.
void fillPayment(PaymentDialog& dialog, double amount)
{
    // The boxes are found by their visible text, so a changed or translated label without "M-Pesa"
    // is left unticked.
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
        if (box->text().contains(QLatin1String("M-Pesa")))
            box->setChecked(true);
    const QList<QDoubleSpinBox*> amounts = dialog.findChildren<QDoubleSpinBox*>();
    // The box takes whole currency units, while Money counts hundredths; callers convert before
    // they call.
    if (!amounts.isEmpty())
        amounts.first()->setValue(amount);
}

// Fills the cart by emitting the grid's clicked signal, so the products go in through whatever the
// window connected to it, without real mouse events.
void clickProducts(MainWindow& window, bool storeScreenshots)
{
    auto* grid = window.findChild<QListView*>(QStringLiteral("productGrid"));
    if (!grid || !grid->model())
        return;
    // Row 2 comes twice to click the same product again. Rows beyond the end of the model are
    // skipped, so a short catalogue gives a smaller cart.
    const QList<int> rows = storeScreenshots ? QList<int>{0, 1, 2, 2, 5} : QList<int>{0, 1, 2, 2};
    for (int row : rows)
        if (row < grid->model()->rowCount())
            emit grid->clicked(grid->model()->index(row, 0));
    settle();
}

// The total of the cart as the till prices it, not as a label spells it.
Money cartTotal(MainWindow& window)
{
    const Cart* cart = window.carts() ? window.carts()->current() : nullptr;
    // No cart service, no current cart and an empty cart all lead to the fallback, so the payment
    // dialog never opens on a missing cart.
    if (!cart || cart->items.isEmpty())
        return UiSnapshotPlan::kFallbackTotal;
    return computeCartTotals(cart->taxInputs(), cart->discount, window.businessSettings()->settings()).total;
}

// Takes four pictures per theme. The file names built here have to stay in step with
// UiSnapshotPlan::galleryFiles, which lists them separately.
void makeGallery(MainWindow& window, SettingsManager& settings, const QString& folder)
{
    const QStringList keys = UiSnapshotPlan::galleryThemeKeys();
    for (int i = 0; i < keys.size(); ++i) {
        // The position in the key list is the enum value, so a reordered list would save pictures
        // under the wrong theme's name.
        ThemeManager::instance()->setTheme(static_cast<AppTheme>(i));
        settle();
        save(&window, folder, QStringLiteral("main-") + keys[i]);
        {
            // 55040 is 550.40 in hundredths, and 500.0 is typed against it. The inner block
            // destroys this dialog before the preferences open.
            PaymentDialog payment(55040, &window);
            fillPayment(payment, 500.0);
            payment.show();
            save(&payment, folder, QStringLiteral("payment-") + keys[i]);
        }
        SettingsDialog prefs(&settings, &window);
        // show() returns at once, unlike exec(), so the code can go on to grab the dialog.
        prefs.show();
        save(&prefs, folder, QStringLiteral("prefs-business-") + keys[i]);
        prefs.showPage(QStringLiteral("Payments"));
        save(&prefs, folder, QStringLiteral("prefs-payments-") + keys[i]);
    }
}

void makeStorePictures(MainWindow& window, SettingsManager& settings, const QString& folder)
{
    ThemeManager::instance()->setTheme(AppTheme::Light);
    settle();
    // Read once, so the dialog's total and the typed amount agree: the fallback 150000 opens the
    // dialog at 1500.00 and types 700.00.
    const Money total = cartTotal(window);
    save(&window, folder, QStringLiteral("01-sale"));
    {
        PaymentDialog payment(total, &window);
        fillPayment(payment, UiSnapshotPlan::halfDownToWholeHundred(total) / 100.0);
        payment.show();
        writeImage(overWindow(&window, &payment), folder, QStringLiteral("02-payment.png"));
    }
    {
        SettingsDialog prefs(&settings, &window);
        prefs.show();
        writeImage(overWindow(&window, &prefs), folder, QStringLiteral("03-preferences.png"));
    }
    // The switch comes last because the three pictures before it belong to the light theme.
    ThemeManager::instance()->setTheme(AppTheme::Dark);
    settle();
    save(&window, folder, QStringLiteral("04-sale-dark"));
}

// A password nobody knows, for the demo shop's own administrator.
QString randomPassword()
{
    QByteArray bytes(24, Qt::Uninitialized);
    // fillRange counts 32-bit words: 24 bytes are 6 of them, and they encode to 32 Base64
    // characters without padding.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toBase64());
}

// Returns 3 or 4 on the early exits, where the smart pointers release what was built so far. The
// callback runs between setup and sign-in, so it can still change what the sign-in finds.
int renderDemoShop(const QString& folder, bool storeScreenshots, const std::function<void()>& afterDatabase)
{
    auto database = std::make_unique<Database>();
    if (!database->initialize(true))
        return 3;
    if (afterDatabase)
        afterDatabase();
    const QString admin = QStringLiteral("admin");
    const QString password = randomPassword();
    if (!UserManager::instance()->adminResetPassword(admin, password)
        || !UserManager::instance()->login(admin, password))
        return 4;

    auto settings = std::make_unique<SettingsManager>(QSqlDatabase::database());
    BusinessSettings shop;
    shop.businessName = QStringLiteral("Mama Baobab General Store");
    shop.country = QStringLiteral("KE");
    // Replaces the settings as a whole: every field other than the name and the country takes its
    // BusinessSettings default. This happens before the window is built.
    settings->settings() = shop;
    settings->save();

    {
        // A window for pictures only: no local API, no update check.
        MainWindow window(*database, MainWindow::Services::Held);
        window.resize(storeScreenshots ? QSize(1600, 900) : QSize(1400, 860));
        window.show();
        settle();
        clickProducts(window, storeScreenshots);
        if (storeScreenshots)
            makeStorePictures(window, *settings, folder);
        else
            makeGallery(window, *settings, folder);
    }
    // The window's block has ended by now, so no widget is left that could use the session, the
    // settings or the database.
    UserManager::instance()->logout();
    // The settings were built on the database connection, so they go before the Database object.
    settings.reset();
    database.reset();
    return 0;
}

} // namespace

std::optional<UiSnapshotRequest> uiSnapshotRequest(const QStringList& arguments)
{
    const Startup::CommandLine line = Startup::parseCommandLine(arguments);
    if (line.uiSnapshots)
        return UiSnapshotRequest{*line.uiSnapshots, false};
    if (line.storeShots)
        return UiSnapshotRequest{*line.storeShots, true};
    return std::nullopt;
}

int runUiSnapshots(const QString& folder, bool storeScreenshots)
{
    return runUiSnapshots(folder, storeScreenshots, {}, {});
}

// The order matters: the theme state is read before the sandbox redirects the settings, and the
// keys are restored after its block has closed.
int runUiSnapshots(const QString& folder, bool storeScreenshots, const std::function<void()>& afterDatabase,
                   const std::function<void(const QString& dataFolder)>& beforeDatabase)
{
    QDir().mkpath(folder);
    const UiSnapshotPlan::ThemeKeys themeKeys = UiSnapshotPlan::saveThemeKeys();
    const AppTheme themeBefore = ThemeManager::instance()->theme();
    const QString nameBefore = QCoreApplication::applicationName();

    // Set before the sandbox is made, because the data folder's path contains the application
    // name.
    QCoreApplication::setApplicationName(QLatin1String(UiSnapshotPlan::kApplicationName));
    // Stands unless the sandbox is ready; renderDemoShop then replaces it with its own code.
    int code = 5;
    {
        const UiSnapshotPlan::Sandbox sandbox;
        if (sandbox.isReady()) {
            // The path is handed over as a name; the folder itself need not exist yet.
            if (beforeDatabase)
                beforeDatabase(sandbox.dataFolder());
            code = renderDemoShop(folder, storeScreenshots, afterDatabase);
        } else {
            qWarning() << "[UiSnapshots] no private temporary folder for the demo shop; nothing was drawn";
        }
        // Put back while the run's settings are still the sandbox's, so the
        // real store is not written.
        ThemeManager::instance()->setTheme(themeBefore);
    }
    QCoreApplication::setApplicationName(nameBefore);
    // The till keeps the theme it had, even where settings could not be
    // pointed into the sandbox.
    UiSnapshotPlan::restoreThemeKeys(themeKeys);
    return code;
}
