/*
 * Shows toasts over a real window and checks their colour, timing, replacement, placement, text
 * format and painting. A fresh host window is put up before each case, and the case builds its own
 * presenter over it. Cases that follow a toast through its life shorten the timings before showing
 * it, then read the label's opacity effect to tell which phase it is in. Where the label may be
 * deleted while the case still runs, it is held in a QPointer, so a null pointer means the toast
 * is gone.
 */
#include "app/colorscheme.h"
#include "app/toast.h"

#include "support/testenv.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace {

// Short timings keep the cases quick; their ratios match the real ones.
ToastTimings quickTimings()
{
    ToastTimings t;
    t.fadeMs = 40;
    t.holdMs = 400;
    return t;
}

// Gives -1.0 for a label without the effect, a value no real opacity has, so it can't compare
// equal to 1.0. The label is dereferenced and must still be alive.
qreal opacityOf(QLabel* label)
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(label->graphicsEffect());
    return effect ? effect->opacity() : -1.0;
}

// An object given to deleteLater normally dies once control is back in an event loop. Sending the
// posted delete events by hand, with no receiver named, destroys all such objects at once.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestToast : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void colourFollowsKind_data();
    void colourFollowsKind();
    void defaultTimings();
    void fadesInStaysAndFadesOut();
    void newToastReplacesTheOld();
    void sitsAboveTheBottomOfTheWindow();
    void floatsOverAnOpenModalDialog();
    void showsOutsideTextAsPlainText();
    void paintsItsBackgroundThoughTranslucent();

private:
    QWidget* window = nullptr;
};

void TestToast::init()
{
    // The window of the previous case lives until here; on the first run the pointer is null and
    // the delete does nothing.
    delete window;
    window = new QWidget;
    window->resize(800, 600);
    window->move(40, 30);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void TestToast::colourFollowsKind_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    const ColorScheme s = ThemeManager::instance()->scheme();
    QTest::newRow("success") << "success" << s.accent;
    QTest::newRow("error") << "error" << s.error;
    QTest::newRow("warning") << "warning" << s.warning;
    QTest::newRow("info") << "info" << s.accentSecondary;
    // An unlisted kind falls back to the colour of "info". The next row shows that "Success" isn't
    // folded to "success" and takes the same fallback.
    QTest::newRow("unknown kind") << "loud" << s.accentSecondary;
    QTest::newRow("case matters") << "Success" << s.accentSecondary;
}

void TestToast::colourFollowsKind()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    QCOMPARE(toastColor(ThemeManager::instance()->scheme(), kind), expected);

    ToastPresenter toasts(window);
    QLabel* toast = toasts.showToast(QStringLiteral("Saved"), kind);
    QCOMPARE(toast->styleSheet(), toastStyleSheet(expected));
    // The comparison above only shows that label and helper agree; this ties the sheet to the
    // actual colour.
    QVERIFY(toast->styleSheet().contains(QStringLiteral("background-color: %1;").arg(expected)));
}

void TestToast::defaultTimings()
{
    const ToastTimings t;
    QCOMPARE(t.holdMs, 2800);
    QCOMPARE(t.fadeMs, 200);
    QCOMPARE(t.bottomOffset, 120);
}

void TestToast::fadesInStaysAndFadesOut()
{
    ToastPresenter toasts(window);
    toasts.setTimings(quickTimings());
    QElapsedTimer clock;
    clock.start();
    QPointer<QLabel> toast = toasts.showToast(QStringLiteral("Sale #4 complete"), QStringLiteral("success"));
    qint64 goneAt = -1;
    // The signal records the moment of deletion itself, not the later moment when a poll notices
    // it. The clock starts before the toast is shown, so the measured time is never shorter than
    // the toast's life.
    connect(toast, &QObject::destroyed, this, [&] { goneAt = clock.elapsed(); });

    QVERIFY(toast->isVisible());
    QVERIFY(opacityOf(toast) < 0.5);
    QTRY_COMPARE_WITH_TIMEOUT(opacityOf(toast), 1.0, 1000);
    QVERIFY(toast->focusPolicy() == Qt::NoFocus);
    QVERIFY(toast->windowFlags().testFlag(Qt::FramelessWindowHint));

    // A 40 ms fade can end between two polls, so a label already deleted counts as faded too.
    QTRY_VERIFY_WITH_TIMEOUT(!toast || opacityOf(toast) < 1.0, 3000);
    QVERIFY(clock.elapsed() >= quickTimings().holdMs);
    QTRY_VERIFY_WITH_TIMEOUT(goneAt >= 0, 3000);
    QVERIFY2(goneAt >= quickTimings().holdMs + quickTimings().fadeMs, qPrintable(QString::number(goneAt)));
    QVERIFY(toasts.current() == nullptr);
}

void TestToast::newToastReplacesTheOld()
{
    ToastPresenter toasts(window);
    toasts.setTimings(quickTimings());
    QPointer<QLabel> first = toasts.showToast(QStringLiteral("first"), QStringLiteral("info"));
    QTest::qWait(150);
    QPointer<QLabel> second = toasts.showToast(QStringLiteral("second"), QStringLiteral("warning"));
    flushDeletes();
    QVERIFY(!first);
    QCOMPARE(toasts.current(), second.data());

    // The first toast's fade-out would have started now; the second must be
    // untouched by it and run its own full course.
    QTest::qWait(quickTimings().holdMs - 150 + 2 * quickTimings().fadeMs);
    // The wait was 400 - 150 + 2 * 40 = 330 ms. That is about 480 ms after the first toast
    // appeared, but still inside the second one's 400 ms hold.
    QVERIFY(second);
    QCOMPARE(opacityOf(second), 1.0);
    QTRY_VERIFY_WITH_TIMEOUT(!second, 3000);
}

void TestToast::sitsAboveTheBottomOfTheWindow()
{
    ToastPresenter toasts(window);
    QLabel* toast = toasts.showToast(QStringLiteral("Added Bread to cart"), QStringLiteral("info"));
    QCOMPARE(toast->parentWidget(), window);
    // A toast 200 wide in the 800 by 600 window has its top left corner at (300, 480), mapped to
    // the screen because the toast is a window of its own.
    const QPoint expected =
        window->mapToGlobal(QPoint((window->width() - toast->width()) / 2, window->height() - 120));
    QCOMPARE(toast->pos(), expected);
    QCOMPARE(toast->size(), toast->sizeHint());
}

void TestToast::floatsOverAnOpenModalDialog()
{
    auto* dialog = new QDialog(window);
    dialog->resize(400, 300);
    dialog->setModal(true);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(QApplication::activeModalWidget(), dialog);

    ToastPresenter toasts(window);
    QPointer<QLabel> toast = toasts.showToast(QStringLiteral("Receipt didn't print: "), QStringLiteral("warning"));
    QCOMPARE(toast->parentWidget(), dialog);
    QCOMPARE(toast->pos().y(), dialog->mapToGlobal(QPoint(0, dialog->height() - 120)).y());
    QCOMPARE(toast->pos().x(), dialog->mapToGlobal(QPoint((dialog->width() - toast->width()) / 2, 0)).x());

    // The toast is the dialog's child and dies with it, so the presenter must not keep a dangling
    // pointer.
    delete dialog;
    QVERIFY(!toast);
    QVERIFY(toasts.current() == nullptr);
}

void TestToast::showsOutsideTextAsPlainText()
{
    ToastPresenter toasts(window);
    QLabel* toast = toasts.showToast(QStringLiteral("<b></b>"), QStringLiteral("error"));
    QCOMPARE(toast->text(), QStringLiteral("<b></b>"));
    QCOMPARE(toast->textFormat(), Qt::PlainText);
    const int markupWidth = toast->width();
    toast = toasts.showToast(QString(), QStringLiteral("error"));
    // Tags read as markup would draw nothing and leave only the padding.
    QVERIFY(markupWidth > toast->width());
}

void TestToast::paintsItsBackgroundThoughTranslucent()
{
    ToastPresenter toasts(window);
    toasts.setTimings(quickTimings());
    QLabel* toast = toasts.showToast(QStringLiteral("Sale #4 complete"), QStringLiteral("error"));
    QVERIFY(toast->testAttribute(Qt::WA_TranslucentBackground));
    QTRY_COMPARE_WITH_TIMEOUT(opacityOf(toast), 1.0, 1000);
    // A translucent window skips the style's background; the toast must
    // still paint its coloured box, or only white text would float there.
    QImage image(toast->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without this fill the corner check would read garbage.
    image.fill(Qt::transparent);
    toast->render(&image);
    const QColor expected(toastColor(ThemeManager::instance()->scheme(), QStringLiteral("error")));
    // name() leaves out the alpha, hence the separate check that follows.
    QCOMPARE(image.pixelColor(toast->width() / 2, 3).name(), expected.name());
    QCOMPARE(image.pixelColor(toast->width() / 2, 3).alpha(), 255);
    // The rounded corner stays clear.
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
}

QUORVANE_TEST_MAIN(TestToast)
#include "tst_toast.moc"
