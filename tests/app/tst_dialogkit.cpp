/*
 * Tests the frame, sizes and footer row of BaseDialog and the wait cursor held by BusyScope.
 * CountingDialog gives the tests access to the dismiss button and counts calls of reject(), while
 * rowContents() turns a footer into a list of strings so its order can be compared in one step.
 * Functions ending in _data supply the rows for the test of the same name. Tests that send keys
 * show the dialog and wait until it is exposed first.
 */
#include "app/dialogkit.h"

#include "support/testenv.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace {

// A subclass with its own reject(), as the confirming dialogs have.
class CountingDialog : public BaseDialog {
public:
    using BaseDialog::BaseDialog;
    // Counts the calls that arrive through the virtual reject(), so a test can tell one call from
    // none or two.
    int rejects = 0;
    // Null until addFooter() has run, which dismissButtonFollowsLastFooter() checks.
    QPushButton* dismiss() const { return dismissButton; }
    void reject() override
    {
        ++rejects;
        // The base call has to stay: it hides the dialog and sets the result, and both are checked
        // after a dismissal.
        BaseDialog::reject();
    }
};

// Texts of the buttons and markers for the stretch, in row order.
QStringList rowContents(QLayout* row)
{
    QStringList out;
    for (int i = 0; i < row->count(); ++i) {
        QLayoutItem* item = row->itemAt(i);
        // A stretch is a spacer item without a widget, so it is tested for first. An item that is
        // no stretch, push button or label becomes "?", which makes the comparison fail instead of
        // dropping the item unnoticed.
        if (item->spacerItem())
            out << QStringLiteral("<stretch>");
        else if (auto* b = qobject_cast<QPushButton*>(item->widget()))
            out << b->text();
        else if (auto* l = qobject_cast<QLabel*>(item->widget()))
            out << l->text();
        else
            out << QStringLiteral("?");
    }
    return out;
}

} // namespace

class TestDialogKit : public QObject {
    Q_OBJECT
private slots:
    void frame();
    void sizes_data();
    void sizes();
    void footer_data();
    void footer();
    void footerIsTheLastRowOfTheLayout();
    void dismissReachesSubclassReject_data();
    void dismissReachesSubclassReject();
    void enterActivatesPrimary();
    void dismissButtonFollowsLastFooter();
    void busyScopesNest();
};

void TestDialogKit::frame()
{
    // Declared before the dialog so that it is destroyed after it; the other way round the parent
    // would delete a child that lives on the stack.
    QWidget parent;
    BaseDialog dialog(QStringLiteral("Suppliers"), &parent);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Suppliers"));
    QVERIFY(dialog.isModal());
    QCOMPARE(dialog.parentWidget(), &parent);
    // The constructor must leave the layout to its user: a widget holds one layout, and the
    // QVBoxLayout that the tests below install would not replace an existing one.
    QVERIFY(!dialog.layout());
    QVERIFY(dialog.findChildren<QWidget*>().isEmpty());
    // With this attribute closing would delete the dialog, which must not happen to one on the
    // stack, as here.
    QVERIFY(!dialog.testAttribute(Qt::WA_DeleteOnClose));
    // The name comes from the meta-object, so it would be that of the base class if BaseDialog had
    // no Q_OBJECT.
    QCOMPARE(QString::fromLatin1(dialog.metaObject()->className()), QStringLiteral("BaseDialog"));
}

void TestDialogKit::sizes_data()
{
    QTest::addColumn<QSize>("initial");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("expectedMinimum");
    QTest::addColumn<QSize>("expectedSize"); // invalid: the natural size of a plain dialog

    // QSize(-1, -1) and QSize() hold the same invalid value; the two names keep "no size passed"
    // apart from "natural size expected".
    const QSize none(-1, -1);
    const QSize natural;
    QTest::newRow("minimum only") << none << QSize(720, 560) << QSize(720, 560) << natural;
    QTest::newRow("both") << QSize(900, 520) << QSize(640, 360) << QSize(640, 360) << QSize(900, 520);
    // A QSize is valid only if both components are 0 or more, so 400 x -1 counts as no initial
    // size and the 400 is not applied either.
    QTest::newRow("one negative component") << QSize(400, -1) << none << QSize(0, 0) << natural;
    // A height of 0 is still valid, so this minimum binds the width alone.
    QTest::newRow("minimum width only") << none << QSize(560, 0) << QSize(560, 0) << natural;
    // The minimum wins over a smaller initial size: 300 x 200 ends up as 640 x 360.
    QTest::newRow("initial below minimum") << QSize(300, 200) << QSize(640, 360) << QSize(640, 360)
                                           << QSize(640, 360);
    QTest::newRow("initial only") << QSize(500, 300) << none << QSize(0, 0) << QSize(500, 300);
}

void TestDialogKit::sizes()
{
    QFETCH(QSize, initial);
    QFETCH(QSize, minimum);
    QFETCH(QSize, expectedMinimum);
    QFETCH(QSize, expectedSize);

    BaseDialog dialog(QStringLiteral("Sized"), nullptr, initial, minimum);
    QCOMPARE(dialog.minimumSize(), expectedMinimum);
    if (!expectedSize.isValid()) {
        // Not resized: the same size as a plain dialog with that minimum.
        QDialog plain;
        // The minimum can enlarge a dialog's default size, so the plain dialog needs the same one.
        // Measuring a real QDialog avoids writing down a size that Qt picks.
        plain.setMinimumSize(expectedMinimum);
        expectedSize = plain.size();
    }
    QCOMPARE(dialog.size(), expectedSize);
}

void TestDialogKit::footer_data()
{
    QTest::addColumn<QString>("primaryText");
    // An int rather than the enum, so a row can pass a number such as 7; footer() casts it back.
    QTest::addColumn<int>("dismiss");
    QTest::addColumn<QStringList>("extras");
    QTest::addColumn<QStringList>("row");
    QTest::addColumn<QString>("defaultButton");

    const QString stretch = QStringLiteral("<stretch>");
    QTest::newRow("close only") << QString() << int(BaseDialog::Close) << QStringList()
                                << QStringList{stretch, "Close"} << "Close";
    QTest::newRow("close with extras") << QString() << int(BaseDialog::Close) << QStringList{"Export", "Print"}
                                       << QStringList{"Export", "Print", stretch, "Close"} << "Close";
    QTest::newRow("save and cancel") << "Save" << int(BaseDialog::Cancel) << QStringList()
                                     << QStringList{stretch, "Cancel", "Save"} << "Save";
    QTest::newRow("extras, cancel, primary") << "Apply" << int(BaseDialog::Cancel) << QStringList{"Refresh"}
                                             << QStringList{"Refresh", stretch, "Cancel", "Apply"} << "Apply";
    QTest::newRow("close with primary") << "Export" << int(BaseDialog::Close) << QStringList()
                                        << QStringList{stretch, "Close", "Export"} << "Export";
    QTest::newRow("unknown kind reads as cancel") << QString() << 7 << QStringList()
                                                  << QStringList{stretch, "Cancel"} << "Cancel";
}

void TestDialogKit::footer()
{
    QFETCH(QString, primaryText);
    QFETCH(int, dismiss);
    QFETCH(QStringList, extras);
    QFETCH(QStringList, row);
    QFETCH(QString, defaultButton);

    CountingDialog dialog(QStringLiteral("Footer"));
    auto* layout = new QVBoxLayout(&dialog);
    QList<QWidget*> extraWidgets;
    for (const QString& text : extras)
        extraWidgets << new QPushButton(text, &dialog);

    QPushButton* primary = dialog.addFooter(layout, primaryText, BaseDialog::Dismiss(dismiss), extraWidgets);

    QCOMPARE(layout->count(), 1);
    // The footer is a nested layout, not a widget, so the item is asked for its layout().
    QLayout* footerRow = layout->itemAt(0)->layout();
    QVERIFY(qobject_cast<QHBoxLayout*>(footerRow));
    QCOMPARE(rowContents(footerRow), row);

    QVERIFY(dialog.dismiss());
    QCOMPARE(dialog.dismiss()->parent(), &dialog);
    // Without a primary text addFooter() returns null, and the dismiss button takes over as the
    // default.
    if (primaryText.isEmpty()) {
        QVERIFY(!primary);
    } else {
        QVERIFY(primary);
        QCOMPARE(primary->text(), primaryText);
        QCOMPARE(primary->property("kind").toString(), QStringLiteral("primary"));
        // An unset dynamic property reads as an invalid QVariant, so the dismiss button must carry
        // no kind at all, not just a different one.
        QVERIFY(!dialog.dismiss()->property("kind").isValid());
        QCOMPARE(primary->parent(), &dialog);
    }
    // Covers the extras too. The texts within a row differ, so exactly one button may be the
    // default.
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        QCOMPARE(b->isDefault(), b->text() == defaultButton);
}

void TestDialogKit::footerIsTheLastRowOfTheLayout()
{
    BaseDialog dialog(QStringLiteral("Rows"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Body"), &dialog));
    dialog.addFooter(layout, QStringLiteral("OK"), BaseDialog::Cancel);
    QCOMPARE(layout->count(), 2);
    QVERIFY(layout->itemAt(0)->widget());
    QVERIFY(layout->itemAt(1)->layout());
    QCOMPARE(layout->stretch(1), 0);
}

void TestDialogKit::dismissReachesSubclassReject_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("dismiss button") << false;
    QTest::newRow("escape key") << true;
}

void TestDialogKit::dismissReachesSubclassReject()
{
    QFETCH(bool, byEscape);
    CountingDialog dialog(QStringLiteral("Confirm"));
    auto* layout = new QVBoxLayout(&dialog);
    QPushButton* save = dialog.addFooter(layout, QStringLiteral("Save"), BaseDialog::Cancel);
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    // Connected so that a Save triggered by mistake would show up in the accepted spy.
    connect(save, &QPushButton::clicked, &dialog, &QDialog::accept);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    if (byEscape)
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else
        dialog.dismiss()->click();

    QCOMPARE(dialog.rejects, 1);
    // Rejected is 0, which result() also returns before a dialog has ended, so the reject count
    // and the visibility carry the real proof.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(accepted.count(), 0);
}

void TestDialogKit::enterActivatesPrimary()
{
    CountingDialog dialog(QStringLiteral("Enter"));
    auto* layout = new QVBoxLayout(&dialog);
    QPushButton* save = dialog.addFooter(layout, QStringLiteral("Save"), BaseDialog::Cancel);
    connect(save, &QPushButton::clicked, &dialog, &QDialog::accept);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // The key goes to the dialog, not to Save. QDialog answers Return by clicking its default
    // button, and that click runs accept().
    QTest::keyClick(&dialog, Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.rejects, 0);
}

void TestDialogKit::dismissButtonFollowsLastFooter()
{
    CountingDialog dialog(QStringLiteral("Twice"));
    QVERIFY(!dialog.dismiss());
    auto* layout = new QVBoxLayout(&dialog);
    dialog.addFooter(layout, QString(), BaseDialog::Cancel);
    QPushButton* first = dialog.dismiss();
    dialog.addFooter(layout, QString(), BaseDialog::Close);
    // A second footer makes its own dismiss button, and the member must point to the newer one.
    QVERIFY(dialog.dismiss() != first);
    QCOMPARE(dialog.dismiss()->text(), QStringLiteral("Close"));
}

void TestDialogKit::busyScopesNest()
{
    // The override cursor belongs to the whole application, so one left over from an earlier test
    // would falsify the checks below.
    QVERIFY(!QGuiApplication::overrideCursor());
    {
        BusyScope outer;
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            BusyScope inner;
            QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        // overrideCursor() returns the top of a stack, or null if it is empty. The end of inner's
        // block may take off only its own entry, so outer's must still be there.
        QVERIFY(QGuiApplication::overrideCursor());
    }
    QVERIFY(!QGuiApplication::overrideCursor());
}

QUORVANE_TEST_MAIN(TestDialogKit)
#include "tst_dialogkit.moc"
