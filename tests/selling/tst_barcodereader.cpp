/*
 * Drives a BarcodeReader with typed keys and with bytes on a pseudo-terminal, and checks which of
 * them come out as codes. The typing tests install the reader as an event filter on the
 * application, send keys, and then look at its signals, at the text left in the field and at what
 * the Return did. Where a test sets a clock, the gaps between keys are numbers rather than real
 * waits: the reader reads m_nowMs, which the typing moves on. The serial tests open the reader on
 * the slave side of a PseudoTerminal and write to its master side, running the event loop so that
 * the bytes are taken in.
 */
#include "selling/barcodereader.h"
#include "support/testenv.h"

#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace {

// A text field that notes every key press it is given.
class KeyRecorder : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
    // In order of arrival. A Return the reader holds back never gets here, which is how
    // sawReturn() tells the two cases apart.
    QList<int> keys;

protected:
    // The key is noted and then handled as usual, so the field's text still changes and a Return
    // still goes on to the dialog's default button.
    void keyPressEvent(QKeyEvent* e) override
    {
        keys << e->key();
        QLineEdit::keyPressEvent(e);
    }
};

// A dialog with one field and a default button, as the till's forms have.
struct Form
{
    // Owns the field and the button as its children, so the two pointers below stay valid as long
    // as the Form does. The click handler keeps the Form's address; a QDialog cannot be copied, so
    // the Form cannot be either.
    QDialog dialog;
    KeyRecorder* field = nullptr;
    QPushButton* ok = nullptr;
    int okClicks = 0;

    Form()
    {
        auto* layout = new QVBoxLayout(&dialog);
        field = new KeyRecorder(&dialog);
        ok = new QPushButton(QStringLiteral("OK"), &dialog);
        // A Return that gets past the field clicks the default button, so okClicks shows whether
        // the form would have been submitted.
        ok->setDefault(true);
        layout->addWidget(field);
        layout->addWidget(ok);
        QObject::connect(ok, &QPushButton::clicked, [this] { ++okClicks; });
        dialog.show();
        // Keys sent to the window go to its focus widget, and the field gets the focus only in an
        // active window.
        QApplication::setActiveWindow(&dialog);
        field->setFocus();
    }

    bool sawReturn() const
    {
        // Qt gives the main Return key and the keypad's Enter different codes, and either one
        // would submit the form.
        return field->keys.contains(Qt::Key_Return) || field->keys.contains(Qt::Key_Enter);
    }
};

// The master side of a pseudo-terminal; the reader opens the slave side.
struct PseudoTerminal
{
    // -1 stands for "not open", for both descriptors. The test holds the slave open beside the
    // reader, so the terminal keeps an open slave end even while the reader is closed.
    int master = -1;
    int slave = -1;
    QString slaveName;

    PseudoTerminal()
    {
        // If openpty() fails, slaveName stays empty and both descriptors stay at -1; opening a
        // reader with that empty name then fails, so the test stops there.
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0)
            slaveName = QString::fromLocal8Bit(name);
    }
    ~PseudoTerminal()
    {
        closeMaster();
        if (slave >= 0)
            ::close(slave);
    }
    void closeMaster()
    {
        if (master >= 0)
            ::close(master);
        // The destructor calls this again after a test has closed the master itself. Without the
        // reset it would close the same number twice, and by then the number may belong to another
        // file.
        master = -1;
    }
    bool send(const QByteArray& bytes) const
    {
        // True only if one write took every byte; a short write or an error (-1) counts as failure
        // and is not tried again.
        return ::write(master, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
};

// Opens the reader in serial mode on the terminal's slave side.
bool openOn(BarcodeReader& reader, const PseudoTerminal& pty)
{
    // Mode and name have to be set before open(), which uses them to find the device.
    reader.setInputMode(BarcodeReader::SerialPort);
    reader.setPortName(pty.slaveName);
    return reader.open();
}

} // namespace

class TestBarcodeReader : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test and before each data row, so no row starts with the time
    // another one left behind.
    void init();

    void keyboardWedge_data();
    void keyboardWedge();
    void keysAreTimedByWhenTheyWereTyped_data();
    void keysAreTimedByWhenTheyWereTyped();
    void scanLeavesTheFieldAsItWas_data();
    void scanLeavesTheFieldAsItWas();
    void pauseBeforeReturnIsNoCodeAndReturnReachesTheWidget();
    void keysThatClimbToTheDialogAreCountedOnce();
    void keyboardOpenAlwaysSucceeds();
    void tillScanTargets_data();
    void tillScanTargets();
    void burstsOutsideTheScope_data();
    void burstsOutsideTheScope();
    void lettersOfAScanPressNoButtonOfAQuestion_data();
    void lettersOfAScanPressNoButtonOfAQuestion();
    void fastTypingIntoATableOutsideTheTillReachesItsCell();

    void serialLines_data();
    void serialLines();
    void serialLineWithoutEndIsBounded();
    void serialOpenFailures_data();
    void serialOpenFailures();
    void serialDeviceGoneIsReported();
    void closeForgetsPartialInput();

private:
    void typeText(QWindow* window, const QString& text, int gapMs);
    void installOutsideTill(BarcodeReader& reader, const QWidget& till);

    // The time in milliseconds that the readers see through setClock(). The clock lambdas capture
    // the test object, which outlives the readers because those are locals of the test functions.
    qint64 m_nowMs = 0;
};

// The reader on this test's clock, taking codes only in `till`, a window
// never shown: every key the test types lands outside the till.
void TestBarcodeReader::installOutsideTill(BarcodeReader& reader, const QWidget& till)
{
    reader.setSuffix(QStringLiteral("\r"));
    reader.setClock([this] { return m_nowMs; });
    // No product search is named, so only widgets of the till itself could be in scope. The till
    // is captured by reference and has to be alive whenever a key is typed.
    reader.setScanScope([&till](QObject* target) { return BarcodeReader::isTillScanTarget(target, &till, nullptr); });
    qApp->installEventFilter(&reader);
}

void TestBarcodeReader::init()
{
    m_nowMs = 1000;
}

// Key presses through the window, as the windowing system delivers them;
// the reader's clock moves on by the gap after each key.
void TestBarcodeReader::typeText(QWindow* window, const QString& text, int gapMs)
{
    // The clock moves after the last key too, so a Return typed next comes one full gap later:
    // "12" at 20 ms puts the keys at 1000 and 1020 and the Return at 1040. Each character is sent
    // as Latin-1, so the text must not hold others.
    for (const QChar c : text) {
        QTest::keyClick(window, c.toLatin1());
        m_nowMs += gapMs;
    }
}

void TestBarcodeReader::keyboardWedge_data()
{
    // Each row types its text with a fixed gap, then the end key if there is one. The last three
    // columns say what must come out: the codes, whether the Return acts on the form, and what is
    // left in the field.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<int>("endKey"); // 0: none
    QTest::addColumn<int>("endModifiers");
    QTest::addColumn<bool>("hiddenField");
    QTest::addColumn<QStringList>("codes");
    // Checked twice: the field must have seen the key, and OK must have been clicked exactly once,
    // or not at all when this is false.
    QTest::addColumn<bool>("enterReachesForm");
    QTest::addColumn<QString>("fieldAfter");

    const QString ean = QStringLiteral("5901234123457");
    const QString code = QStringLiteral("40123455");
    // A scanned code leaves the field it was typed into.
    QTest::newRow("scanner, Return") << ean << 5 << int(Qt::Key_Return) << 0 << false << QStringList{ean} << false
                                     << QString();
    QTest::newRow("scanner, keypad Enter") << ean << 5 << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false
                                           << QStringList{ean} << false << QString();
    QTest::newRow("scanner, shifted Return")
        << ean << 5 << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false << QStringList{ean} << false << QString();
    // A code must end in the suffix: a fast burst without it is typing.
    QTest::newRow("scanner, no Return") << ean << 5 << 0 << 0 << false << QStringList{} << false << ean;
    // The keys are far enough apart that the text stays, no code comes and the Return submits the
    // form, as it would without a reader.
    QTest::newRow("person typing, Return")
        << QStringLiteral("cola") << 300 << int(Qt::Key_Return) << 0 << false << QStringList{} << true
        << QStringLiteral("cola");
    QTest::newRow("person typing, no Return")
        << QStringLiteral("abc") << 300 << 0 << 0 << false << QStringList{} << false << QStringLiteral("abc");
    // A fast typist stays under the 100 ms pause but is far slower than a scanner.
    QTest::newRow("fast person, 76 ms, Return")
        << QStringLiteral("REF48219") << 76 << int(Qt::Key_Return) << 0 << false << QStringList{} << true
        << QStringLiteral("REF48219");
    // Eight keys from 1000 to 1105 and the Return at 1120, well within a scanner's pace.
    QTest::newRow("scanner at 15 ms") << code << 15 << int(Qt::Key_Return) << 0 << false << QStringList{code}
                                      << false << QString();
    // Up to 50 ms a key on average is a scanner (wireless ones send 40-50);
    // a person's keys come 100 ms and more apart.
    QTest::newRow("fast typist, 60 ms") << QStringLiteral("Cola 500ml") << 60 << int(Qt::Key_Return) << 0 << false
                                        << QStringList{} << true << QStringLiteral("Cola 500ml");
    QTest::newRow("person, 120 ms") << code << 120 << int(Qt::Key_Return) << 0 << false << QStringList{} << true
                                    << code;
    QTest::newRow("30 ms per key") << code << 30 << int(Qt::Key_Return) << 0 << false << QStringList{code} << false
                                   << QString();
    QTest::newRow("14 digits at 40 ms, wireless scanner")
        << QStringLiteral("05901234123457") << 40 << int(Qt::Key_Return) << 0 << false
        << QStringList{QStringLiteral("05901234123457")} << false << QString();
    QTest::newRow("45 ms per key") << code << 45 << int(Qt::Key_Return) << 0 << false << QStringList{code} << false
                                   << QString();
    // Eight keys from 1000 to 1350 and the Return at 1400: an average of exactly 50 ms still has
    // to count as a scan.
    QTest::newRow("50 ms per key") << code << 50 << int(Qt::Key_Return) << 0 << false << QStringList{code} << false
                                   << QString();
    // The input stack delivers a key a millisecond or two after the scanner
    // sent it, so a 50 ms scanner's keys arrive 51-52 ms apart.
    QTest::newRow("3-key code at 50 ms, each key late") << QStringLiteral("W1L") << 52 << int(Qt::Key_Return) << 0
                                                        << false << QStringList{QStringLiteral("W1L")} << false
                                                        << QString();
    QTest::newRow("13 digits at 50 ms, each key late") << QStringLiteral("5901234123457") << 51
                                                       << int(Qt::Key_Return) << 0 << false
                                                       << QStringList{QStringLiteral("5901234123457")} << false
                                                       << QString();
    // The same three keys as in the 52 ms row above, now typing: the limit for so short a code has
    // to lie between the two.
    QTest::newRow("3 keys at 60 ms") << QStringLiteral("W1L") << 60 << int(Qt::Key_Return) << 0 << false
                                     << QStringList{} << true << QStringLiteral("W1L");
    // With no characters before it a Return is no scan, however fast it comes, and must keep
    // working as a plain key.
    QTest::newRow("Return alone") << QString() << 5 << int(Qt::Key_Return) << 0 << false << QStringList{} << true
                                  << QString();
    // A code has no shortest length.
    QTest::newRow("3-key code at 10 ms") << QStringLiteral("W1L") << 10 << int(Qt::Key_Return) << 0 << false
                                         << QStringList{QStringLiteral("W1L")} << false << QString();
    QTest::newRow("4-key code at 20 ms") << QStringLiteral("1234") << 20 << int(Qt::Key_Return) << 0 << false
                                         << QStringList{QStringLiteral("1234")} << false << QString();
    QTest::newRow("2-key code at 20 ms") << QStringLiteral("12") << 20 << int(Qt::Key_Return) << 0 << false
                                         << QStringList{QStringLiteral("12")} << false << QString();
    // With a single key the only gap to judge by is the one before the Return: 7 at 1000, Return
    // at 1010.
    QTest::newRow("1-key code at 10 ms") << QStringLiteral("7") << 10 << int(Qt::Key_Return) << 0 << false
                                         << QStringList{QStringLiteral("7")} << false << QString();
    // Scanner speed, yet nothing is emitted, the text stays and the Return submits: what goes into
    // a password field must not come out as a code.
    QTest::newRow("password field") << ean << 5 << int(Qt::Key_Return) << 0 << true << QStringList{} << true << ean;
    // The burst is treated as a scan, so its keys are taken out and its Return is held back, but a
    // blank code is not reported. This is why there are no codes here and the Return still does
    // not reach the form.
    QTest::newRow("spaces only") << QStringLiteral("      ") << 5 << int(Qt::Key_Return) << 0 << false
                                 << QStringList{} << false << QString();
}

void TestBarcodeReader::keyboardWedge()
{
    QFETCH(QString, typed);
    QFETCH(int, gapMs);
    QFETCH(int, endKey);
    QFETCH(int, endModifiers);
    QFETCH(bool, hiddenField);
    QFETCH(QStringList, codes);
    QFETCH(bool, enterReachesForm);
    QFETCH(QString, fieldAfter);

    Form form;
    // The echo mode is what marks the field as a password field, so it has to be set before the
    // keys come.
    if (hiddenField)
        form.field->setEchoMode(QLineEdit::Password);
    BarcodeReader reader;
    reader.setSuffix(QStringLiteral("\r"));
    reader.setClock([this] { return m_nowMs; });
    // The other typing tests leave this call out and still expect their scans, so the event filter
    // must work without it.
    QVERIFY(reader.open());
    // On the application object the filter sees each key before the widget it is meant for. Qt
    // drops the filter when the reader is destroyed at the end of the row, so the next row starts
    // with its own reader alone.
    qApp->installEventFilter(&reader);
    QSignalSpy scanned(&reader, &BarcodeReader::barcodeScanned);

    typeText(form.dialog.windowHandle(), typed, gapMs);
    if (endKey != 0) {
        QTest::keyClick(form.dialog.windowHandle(), Qt::Key(endKey), Qt::KeyboardModifiers(endModifiers));
        QCOMPARE(scanned.count(), int(codes.size())); // at the key, not later
    } else {
        // Real time passes here while the test's clock stands still, so a code sent late by a
        // timer would still be counted below.
        QTest::qWait(150);
    }

    QStringList got;
    // Going over the spy as const keeps the loop from detaching its list.
    for (const QList<QVariant>& args : std::as_const(scanned))
        got << args.at(0).toString();
    QCOMPARE(got, codes);
    // Every typed key reached the focused field; a scan's keys were taken
    // out of it again.
    QCOMPARE(form.field->text(), fieldAfter);
    QCOMPARE(form.sawReturn(), enterReachesForm);
    QCOMPARE(form.okClicks, enterReachesForm ? 1 : 0);
}

void TestBarcodeReader::scanLeavesTheFieldAsItWas_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    // The space at the end has to survive: the field must get its old text back as it was, not
    // trimmed.
    QTest::newRow("search box with text") << QStringLiteral("line") << QStringLiteral("milk ")
                                          << QStringLiteral("milk ");
    QTest::newRow("empty search box") << QStringLiteral("line") << QString() << QString();
    // The text ends in a line break, so the scan lands on an empty last line, and that line break
    // has to stay.
    QTest::newRow("notes box") << QStringLiteral("plain") << QStringLiteral("paid in part\n")
                               << QStringLiteral("paid in part\n");
    QTest::newRow("quantity spin box") << QStringLiteral("spin") << QStringLiteral("3") << QStringLiteral("3");
}

void TestBarcodeReader::scanLeavesTheFieldAsItWas()
{
    QFETCH(QString, kind);
    QFETCH(QString, before);
    QFETCH(QString, after);

    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    QWidget* target = nullptr;
    // Reads the text in the way the chosen widget needs, so that the checks below are the same for
    // all three kinds.
    std::function<QString()> text;
    if (kind == QLatin1String("line")) {
        auto* edit = new QLineEdit(before);
        target = edit;
        text = [edit] { return edit->text(); };
    } else if (kind == QLatin1String("plain")) {
        auto* box = new QPlainTextEdit(before);
        // The box starts with its cursor at the front; moved to the end, the scan comes after the
        // existing text.
        box->moveCursor(QTextCursor::End);
        target = box;
        text = [box] { return box->toPlainText(); };
    } else {
        auto* spin = new QSpinBox;
        // The limit leaves room for the 3 with the eight scanned digits behind it, 396385074. A
        // lower one could make the box refuse keys, and the test would no longer show a full scan
        // being undone.
        spin->setRange(1, 999999999);
        spin->setValue(before.toInt());
        target = spin;
        // The inner line edit is what the keys change, so its text is compared rather than the
        // box's value.
        text = [spin] { return spin->findChild<QLineEdit*>()->text(); };
    }
    layout->addWidget(target);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    target->setFocus();
    // Puts the cursor at the end with nothing selected, so the digits are added after the 3
    // instead of replacing it.
    if (auto* spin = qobject_cast<QSpinBox*>(target))
        spin->findChild<QLineEdit*>()->end(false);

    BarcodeReader reader;
    reader.setSuffix(QStringLiteral("\r"));
    reader.setClock([this] { return m_nowMs; });
    qApp->installEventFilter(&reader);
    QSignalSpy scanned(&reader, &BarcodeReader::barcodeScanned);

    // Eight digits from 1000 to 1056, with the Return to follow at 1064.
    typeText(dialog.windowHandle(), QStringLiteral("96385074"), 8);
    QVERIFY(text() != before); // the keys did reach the field
    QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
    QCOMPARE(scanned.count(), 1);
    QCOMPARE(scanned.at(0).at(0).toString(), QStringLiteral("96385074"));
    QCOMPARE(text(), after);
}

// Presses and releases one key on the widget with the given event time.
void pressAt(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text, quint64 timeMs)
{
    // The timestamp is what a reader without a clock of its own goes by. The events can live on
    // the stack because sendEvent() delivers them before it returns.
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    press.setTimestamp(timeMs);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    release.setTimestamp(timeMs);
    QApplication::sendEvent(target, &release);
}

void TestBarcodeReader::keysAreTimedByWhenTheyWereTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<bool>("withShortcuts"); // Ctrl+A and Ctrl+C between the digits
    QTest::addColumn<bool>("scanned");

    QTest::newRow("scanner burst") << QStringLiteral("5901234123457") << 5 << false << true;
    // Typed at a person's pace, but handed over at once after the window
    // was busy: still a person.
    QTest::newRow("person, delivered late") << QStringLiteral("1500") << 250 << false << false;
    // All keys come at scanner speed, so only the Ctrl presses can keep this from being a code.
    QTest::newRow("shortcuts are no code characters") << QStringLiteral("12") << 5 << true << false;
}

void TestBarcodeReader::keysAreTimedByWhenTheyWereTyped()
{
    QFETCH(QString, typed);
    QFETCH(int, gapMs);
    QFETCH(bool, withShortcuts);
    QFETCH(bool, scanned);

    Form form;
    BarcodeReader reader; // no clock set: the events' own times count
    qApp->installEventFilter(&reader);
    QSignalSpy codes(&reader, &BarcodeReader::barcodeScanned);

    // An arbitrary start, since only the differences count. The late person's "1500" is stamped
    // 500000, 500250, 500500 and 500750 with the Return at 501000, though all the events are
    // delivered in one go.
    quint64 t = 500000;
    for (const QChar c : typed) {
        // For digits Qt's key codes equal the character codes, so the character serves as both key
        // and text.
        pressAt(form.field, c.unicode(), Qt::NoModifier, QString(c), t);
        t += quint64(gapMs);
    }
    // Both shortcuts come after the last digit and before the Return: 1 at 500000, 2 at 500005,
    // Ctrl+A at 500010, Ctrl+C at 500015, Return at 500020.
    if (withShortcuts) {
        // A Ctrl press carries text too, here a control character, so having text is not enough to
        // make a key part of a code.
        pressAt(form.field, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"), t);
        t += quint64(gapMs);
        pressAt(form.field, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"), t);
        t += quint64(gapMs);
    }
    pressAt(form.field, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), t);

    QCOMPARE(codes.count(), scanned ? 1 : 0);
    if (scanned)
        QCOMPARE(codes.at(0).at(0).toString(), typed);
    // The Return goes one way or the other: it ends a code, or it reaches the field.
    QCOMPARE(form.sawReturn(), !scanned);
}

void TestBarcodeReader::pauseBeforeReturnIsNoCodeAndReturnReachesTheWidget()
{
    Form form;
    BarcodeReader reader;
    reader.setClock([this] { return m_nowMs; });
    qApp->installEventFilter(&reader);
    QSignalSpy scanned(&reader, &BarcodeReader::barcodeScanned);

    typeText(form.dialog.windowHandle(), QStringLiteral("40123455"), 5);
    // The digits end at 1035 and the clock stands at 1040, so the Return comes at 1240, 205 ms
    // after the last digit.
    m_nowMs += 200; // the pause ends the burst before the Return comes
    QTest::keyClick(form.dialog.windowHandle(), Qt::Key_Return);
    QCOMPARE(scanned.count(), 0);
    // Since no scan was recognised, the fast digits must stay in the field like any other typing.
    QCOMPARE(form.field->text(), QStringLiteral("40123455"));
    QVERIFY(form.sawReturn());
}

void TestBarcodeReader::keysThatClimbToTheDialogAreCountedOnce()
{
    // A focused button ignores digits, so each digit travels on up to the
    // dialog; it must still count as one key.
    Form form;
    form.ok->setFocus();
    BarcodeReader reader;
    // No suffix is set here and a code is still expected, so Return has to end a scan by default.
    reader.setClock([this] { return m_nowMs; });
    qApp->installEventFilter(&reader);
    QSignalSpy scanned(&reader, &BarcodeReader::barcodeScanned);

    typeText(form.dialog.windowHandle(), QStringLiteral("96385074"), 3);
    QTest::keyClick(form.dialog.windowHandle(), Qt::Key_Return);
    QCOMPARE(scanned.count(), 1);
    // Digits counted at the button and again at the dialog would give 9966338855007744.
    QCOMPARE(scanned.at(0).at(0).toString(), QStringLiteral("96385074"));
    // The button has the focus and is the default as well, so a Return that got through would have
    // clicked it.
    QCOMPARE(form.okClicks, 0);
}

// Which widgets a scanned code may come from: the till window's own
// widgets and its product search, never a field elsewhere or a field of the
// till that takes text (a quantity being edited).
void TestBarcodeReader::tillScanTargets_data()
{
    // The name is looked up in the table of widgets that tillScanTargets() builds, so the two
    // lists have to match.
    QTest::addColumn<QString>("widget");
    QTest::addColumn<bool>("scans");
    QTest::newRow("till window") << "till" << true;
    QTest::newRow("till product grid") << "grid" << true;
    QTest::newRow("till product search") << "search" << true;
    QTest::newRow("till quantity editor") << "quantity" << false;
    // Keys may be delivered to the spin box or to the line edit inside it, so both must be
    // refused.
    QTest::newRow("till quantity editor's line") << "quantityLine" << false;
    // A read-only line takes no text, so a scan over it cannot be meant as input for it; the same
    // holds for the choice that cannot be edited.
    QTest::newRow("till read-only line") << "readOnly" << true;
    QTest::newRow("till notes box") << "notes" << false;
    QTest::newRow("till notes box's viewport") << "notesViewport" << false;
    QTest::newRow("till editable choice") << "editableCombo" << false;
    QTest::newRow("till fixed choice") << "fixedCombo" << true;
    QTest::newRow("inventory grid") << "otherGrid" << false;
    QTest::newRow("inventory cell editor") << "otherCell" << false;
    QTest::newRow("dialog over the till") << "dialogField" << false;
    QTest::newRow("no widget") << "none" << false;
}

void TestBarcodeReader::tillScanTargets()
{
    QFETCH(QString, widget);
    QFETCH(bool, scans);
    QWidget till;
    auto* search = new QLineEdit(&till);
    auto* grid = new QTableView(&till);
    auto* quantity = new QSpinBox(&till);
    auto* readOnly = new QLineEdit(&till);
    readOnly->setReadOnly(true);
    auto* notes = new QPlainTextEdit(&till);
    auto* editableCombo = new QComboBox(&till);
    editableCombo->setEditable(true);
    auto* fixedCombo = new QComboBox(&till);
    QWidget inventory;
    auto* otherGrid = new QTableView(&inventory);
    auto* otherCell = new QLineEdit(otherGrid->viewport());
    // Its parent is the till, yet it is a window of its own, so being a descendant of the till is
    // not enough to be in scope. Declared after the till, it is destroyed before the till deletes
    // its children.
    QDialog dialog(&till);
    auto* dialogField = new QLineEdit(&dialog);
    // Event filters are handed any QObject, so the check has to cope with one that is no widget.
    QObject plain;
    const QHash<QString, QObject*> widgets{{"till", &till},
                                           {"grid", grid},
                                           {"search", search},
                                           {"quantity", quantity},
                                           {"quantityLine", quantity->findChild<QLineEdit*>()},
                                           {"readOnly", readOnly},
                                           {"notes", notes},
                                           {"notesViewport", notes->viewport()},
                                           {"editableCombo", editableCombo},
                                           {"fixedCombo", fixedCombo},
                                           {"otherGrid", otherGrid},
                                           {"otherCell", otherCell},
                                           {"dialogField", dialogField},
                                           {"none", &plain}};
    // A name missing from the table gives a null pointer; this stops the row there instead of
    // passing null on.
    QVERIFY(widgets.value(widget));
    QCOMPARE(BarcodeReader::isTillScanTarget(widgets.value(widget), &till, search), scans);
}

// Keys typed outside the scope (another window over the till): at a
// person's pace they stay in the field and Return reaches it; a burst at
// scanner speed acts on nothing there: the field gets its text back, its
// Return presses no button, no code is emitted and the scan is reported as
// ignored.
void TestBarcodeReader::burstsOutsideTheScope_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<bool>("ignored");
    QTest::addColumn<QString>("fieldAfter");

    QTest::newRow("scan into a text field") << "line" << "19.44" << 5 << true << "";
    QTest::newRow("3-key scan into a text field") << "line" << "W1L" << 10 << true << "";
    // The first digit replaces the selected 371.20, so removing the typed characters would leave
    // the box without its amount: the old text itself has to come back.
    QTest::newRow("scan into a selected money box") << "money" << "2000" << 10 << true << "371.20";
    QTest::newRow("wireless scan into a money box") << "money" << "5000" << 40 << true << "371.20";
    QTest::newRow("person types a percentage") << "line" << "19.44" << 120 << false << "19.44";
    // The typed amount replaces the selected one, and the box shows it with its two decimals.
    QTest::newRow("person types cash given") << "money" << "2000" << 120 << false << "2000.00";
}

void TestBarcodeReader::burstsOutsideTheScope()
{
    QFETCH(QString, kind);
    QFETCH(QString, typed);
    QFETCH(int, gapMs);
    QFETCH(bool, ignored);
    QFETCH(QString, fieldAfter);

    Form form;
    QDoubleSpinBox* money = nullptr;
    QWidget* field = form.field;
    if (kind == QLatin1String("money")) {
        // As the payment window opens: the amount due stands selected in
        // the Cash given box.
        money = new QDoubleSpinBox(&form.dialog);
        money->setRange(0, 99999999);
        money->setDecimals(2);
        money->setValue(371.20);
        form.dialog.layout()->addWidget(money);
        // A box added to a dialog that is already on screen is still hidden at this point, and a
        // hidden widget does not take the focus yet.
        money->show();
        money->setFocus();
        money->selectAll();
        field = money;
        QTRY_VERIFY(money->hasFocus());
    }
    BarcodeReader reader;
    QWidget till;
    installOutsideTill(reader, till);
    QSignalSpy scanned(&reader, &BarcodeReader::barcodeScanned);
    QSignalSpy refused(&reader, &BarcodeReader::scanIgnored);

    typeText(form.dialog.windowHandle(), typed, gapMs);
    QTest::keyClick(form.dialog.windowHandle(), Qt::Key_Return);
    // Makes the box turn its text into a value and format it, so that "2000" reads 2000.00 before
    // both are compared.
    if (money)
        money->interpretText();
    QCOMPARE(scanned.count(), 0);
    QCOMPARE(refused.count(), ignored ? 1 : 0);
    if (ignored) {
        // The signal names the widget the scan was aimed at. For the money box that may be the box
        // or the line edit inside it, so either is accepted.
        auto* aimedAt = refused.at(0).at(0).value<QWidget*>();
        QVERIFY(aimedAt == field || field->isAncestorOf(aimedAt));
    }
    QCOMPARE(money ? money->text() : form.field->text(), fieldAfter);
    // Text and value are both checked, because a box that shows 371.20 but still holds 2000 would
    // charge the wrong amount.
    if (money)
        QCOMPARE(money->value(), fieldAfter.toDouble());
    QCOMPARE(form.okClicks, ignored ? 0 : 1);
}

// A question's buttons answer to their letters (Y for Yes) without Alt: a
// scanned code holding such a letter answers nothing, while a person who
// presses the letter answers as before.
void TestBarcodeReader::lettersOfAScanPressNoButtonOfAQuestion_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<bool>("withReturn");
    QTest::addColumn<int>("answer"); // QMessageBox::NoButton: still open

    // Y comes first here, before a second key can show that this is a scan, so the letter must not
    // act at once.
    QTest::newRow("scan starting with Y") << "Y2K1" << 10 << true << int(QMessageBox::NoButton);
    // Holds the letters of both buttons and runs at the slower pace of a wireless scanner.
    QTest::newRow("scan holding N and Y") << "4NY7" << 40 << true << int(QMessageBox::NoButton);
    QTest::newRow("person presses y") << "y" << 300 << false << int(QMessageBox::Yes);
    QTest::newRow("person presses n") << "n" << 300 << false << int(QMessageBox::No);
}

void TestBarcodeReader::lettersOfAScanPressNoButtonOfAQuestion()
{
    QFETCH(QString, typed);
    QFETCH(int, gapMs);
    QFETCH(bool, withReturn);
    QFETCH(int, answer);

    QMessageBox box(QMessageBox::Question, QStringLiteral("Clear Cart"), QStringLiteral("Clear the cart?"),
                    QMessageBox::Yes | QMessageBox::No);
    // With Yes as the default, the Return of a scan would answer the question too if it were let
    // through.
    box.setDefaultButton(QMessageBox::Yes);
    QSignalSpy answered(&box, &QMessageBox::buttonClicked);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.activateWindow();
    // Keys reach the buttons only in an active window; without this wait a question left open
    // would prove nothing.
    QTRY_VERIFY(box.isActiveWindow());

    BarcodeReader reader;
    QWidget till;
    installOutsideTill(reader, till);
    QSignalSpy refused(&reader, &BarcodeReader::scanIgnored);

    typeText(box.windowHandle(), typed, gapMs);
    if (withReturn)
        QTest::keyClick(box.windowHandle(), Qt::Key_Return);
    if (answer == QMessageBox::NoButton) {
        // Longer than the pause that ends a burst and a button's click.
        QTest::qWait(500);
        QCOMPARE(answered.count(), 0);
        QVERIFY(box.isVisible());
        // One report for the whole burst, not one for each key.
        QCOMPARE(refused.count(), 1);
    } else {
        // Waited for, not checked straight away, as the click may come some time after the key.
        QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 1, 5000);
        QCOMPARE(int(box.standardButton(answered.at(0).at(0).value<QAbstractButton*>())), answer);
        QCOMPARE(refused.count(), 0);
    }
}

// A person typing fast over a table of another window: the first key opens
// the cell's editor and the rest land in it, in order.
void TestBarcodeReader::fastTypingIntoATableOutsideTheTillReachesItsCell()
{
    QDialog dialog;
    auto* table = new QTableWidget(1, 1, &dialog);
    table->setEditTriggers(QAbstractItemView::AnyKeyPressed);
    (new QVBoxLayout(&dialog))->addWidget(table);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    table->setFocus();
    // Typing opens an editor only on a current cell.
    table->setCurrentCell(0, 0);
    QTRY_VERIFY(table->hasFocus());

    BarcodeReader reader;
    QWidget till;
    installOutsideTill(reader, till);
    for (const QChar c : QStringLiteral("abc")) {
        QTest::keyClick(dialog.windowHandle(), c.toLatin1());
        // 70 ms is slower than a scanner but shorter than the 100 ms pause, so a, b and c at 1000,
        // 1070 and 1140 are not yet separated by a pause when the next one comes.
        m_nowMs += 70;
    }
    QTest::qWait(300); // the pause that ends the burst
    // The editor did not exist before the first key, so it is found by its focus; a line edit
    // inside the table shows that the cell was opened.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor && table->isAncestorOf(editor));
    QCOMPARE(editor->text(), QStringLiteral("abc"));
}

void TestBarcodeReader::keyboardOpenAlwaysSucceeds()
{
    BarcodeReader reader;
    // An empty name makes a serial open fail, but in keyboard mode there is no port and it must
    // not matter.
    reader.setPortName(QString());
    QSignalSpy errors(&reader, &BarcodeReader::errorOccurred);
    QVERIFY(reader.open());
    QVERIFY(reader.isOpen());
    QCOMPARE(errors.count(), 0);
}

void TestBarcodeReader::serialLines_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("suffix");
    // Each chunk is written on its own with a wait after it, so a row can decide where a line is
    // split between reads.
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QStringList>("codes");

    QTest::newRow("CR LF and LF") << QString() << QString() << QList<QByteArray>{"123\r\n456\n"}
                                  << QStringList{QStringLiteral("123"), QStringLiteral("456")};
    QTest::newRow("split read") << QString() << QString() << QList<QByteArray>{"12", "3\r"}
                                << QStringList{QStringLiteral("123")};
    QTest::newRow("terminators only") << QString() << QString() << QList<QByteArray>{"\r\n\r\n"} << QStringList{};
    // The empty lines between two line ends give no codes: whatever the order of CR and LF, only
    // the five digits come out.
    QTest::newRow("every pair ends one line")
        << QString() << QString() << QList<QByteArray>{"1\n\r2\r\r3\n\n4\r\n\r5\n"}
        << QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                       QStringLiteral("5")};
    // "]C1123" without its first three characters leaves 123.
    QTest::newRow("prefix removed") << QStringLiteral("]C1") << QString() << QList<QByteArray>{"]C1123\r"}
                                    << QStringList{QStringLiteral("123")};
    QTest::newRow("prefix only at the front") << QStringLiteral("]C1") << QString()
                                              << QList<QByteArray>{"x]C1123\r"} << QStringList{QStringLiteral("x]C1123")};
    // The chunks join to "]C19876", so the prefix can be recognised only once the line is whole,
    // and 9876 is left.
    QTest::newRow("prefix split over reads") << QStringLiteral("]C1") << QString()
                                             << QList<QByteArray>{"]C", "1987", "6\r\n"}
                                             << QStringList{QStringLiteral("9876")};
    // Only one "#" is cut from "123##"; the other belongs to the code.
    QTest::newRow("suffix removed once") << QString() << QStringLiteral("#") << QList<QByteArray>{"123##\r"}
                                         << QStringList{QStringLiteral("123#")};
    // The second line holds nothing but spaces and is dropped after trimming, so only 77 comes
    // out.
    QTest::newRow("spaces trimmed") << QString() << QString() << QList<QByteArray>{"  77 \r", "   \r"}
                                    << QStringList{QStringLiteral("77")};
    // The single byte E9 is é in Latin-1 but no complete character in UTF-8, so the row fails if
    // the line is decoded as UTF-8.
    QTest::newRow("latin-1") << QString() << QString() << QList<QByteArray>{"caf\xe9\r"}
                             << QStringList{QStringLiteral("caf\u00e9")};
}

void TestBarcodeReader::serialLines()
{
    QFETCH(QString, prefix);
    QFETCH(QString, suffix);
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QStringList, codes);

    PseudoTerminal pty;
    QVERIFY(!pty.slaveName.isEmpty());
    BarcodeReader reader;
    reader.setBaudRate(QSerialPort::Baud9600);
    reader.setPrefix(prefix);
    // On a serial line the suffix is text cut from the end of the code. CR or LF ends the line in
    // any case, so the rows with an empty suffix still give codes.
    reader.setSuffix(suffix);
    QSignalSpy errors(&reader, &BarcodeReader::errorOccurred);
    QVERIFY2(openOn(reader, pty), qPrintable(errors.isEmpty() ? QString() : errors.last().at(0).toString()));
    QVERIFY(reader.isOpen());

    QStringList got;
    connect(&reader, &BarcodeReader::barcodeScanned, this, [&got](const QString& c) { got << c; });
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        QVERIFY(pty.send(chunks.at(i)));
        // Runs the event loop so the reader can take this chunk before the next one is written;
        // otherwise split lines could arrive in one piece.
        QTest::qWait(40);
        // Nothing is taken before its line end has arrived.
        if (i + 1 < chunks.size() && !chunks.at(i).contains('\r') && !chunks.at(i).contains('\n'))
            QCOMPARE(got.size(), 0);
    }
    QTRY_COMPARE(got.size(), codes.size());
    // The wait above ends as soon as the count is right; this extra moment lets a surplus code
    // show up in the comparison.
    QTest::qWait(20);
    QCOMPARE(got, codes);
    QCOMPARE(errors.count(), 0);
}

void TestBarcodeReader::serialLineWithoutEndIsBounded()
{
    PseudoTerminal pty;
    BarcodeReader reader;
    QVERIFY(openOn(reader, pty));
    QSignalSpy errors(&reader, &BarcodeReader::errorOccurred);
    QStringList got;
    connect(&reader, &BarcodeReader::barcodeScanned, this, [&got](const QString& c) { got << c; });

    // Up to the bound a line is kept whole.
    const QByteArray longest(BarcodeReader::kMaxSerialLine, 'A');
    // Sent in two parts with a wait between them, so the reader has to keep the first part and
    // join the second to it.
    QVERIFY(pty.send(longest.left(3000)));
    QTest::qWait(40);
    QVERIFY(pty.send(longest.mid(3000) + "\r"));
    QTRY_COMPARE(got.size(), 1);
    // The line end is not part of the code, so a line of exactly the maximum length is still
    // accepted.
    QCOMPARE(got.at(0).size(), BarcodeReader::kMaxSerialLine);
    QCOMPARE(errors.count(), 0);

    // One byte beyond it and the partial line is dropped with an error.
    QVERIFY(pty.send(QByteArray(BarcodeReader::kMaxSerialLine + 1, 'B')));
    QTRY_COMPARE(errors.count(), 1);
    QVERIFY(errors.at(0).at(0).toString().contains(QStringLiteral("without a line end")));
    QVERIFY(pty.send("789\r"));
    QTRY_COMPARE(got.size(), 2);
    // The dropped bytes must be gone for good: no B may stand before the digits, and the next full
    // line has to work without reopening the port.
    QCOMPARE(got.at(1), QStringLiteral("789"));
}

void TestBarcodeReader::serialOpenFailures_data()
{
    QTest::addColumn<QString>("portName");
    // Only the start of the message is compared, because for a missing device the reason follows
    // after the colon.
    QTest::addColumn<QString>("errorStart");
    QTest::newRow("no name") << QString() << QStringLiteral("No serial port name configured.");
    QTest::newRow("missing device") << QStringLiteral("/dev/quorvane-no-such-tty")
                                    << QStringLiteral("Cannot open /dev/quorvane-no-such-tty: ");
}

void TestBarcodeReader::serialOpenFailures()
{
    QFETCH(QString, portName);
    QFETCH(QString, errorStart);
    BarcodeReader reader;
    reader.setInputMode(BarcodeReader::SerialPort);
    reader.setPortName(portName);
    QSignalSpy errors(&reader, &BarcodeReader::errorOccurred);
    QVERIFY(!reader.open());
    QVERIFY(!reader.isOpen());
    // The last error is the one compared, so an earlier one does not fail the test.
    QVERIFY(!errors.isEmpty());
    QVERIFY2(errors.last().at(0).toString().startsWith(errorStart), qPrintable(errors.last().at(0).toString()));
}

void TestBarcodeReader::serialDeviceGoneIsReported()
{
    PseudoTerminal pty;
    BarcodeReader reader;
    QVERIFY(openOn(reader, pty));
    ::close(pty.slave);
    // The reader now holds the only slave descriptor. The reset keeps the destructor from closing
    // this one a second time.
    pty.slave = -1;
    QSignalSpy errors(&reader, &BarcodeReader::errorOccurred);
    // Closing the master hangs up the terminal, which to the reader looks like a device that was
    // unplugged. The spy was set up after the open, so only errors from here on count.
    pty.closeMaster();
    QTRY_VERIFY(!errors.isEmpty());
}

void TestBarcodeReader::closeForgetsPartialInput()
{
    PseudoTerminal pty;
    BarcodeReader reader;
    QVERIFY(openOn(reader, pty));
    QStringList got;
    connect(&reader, &BarcodeReader::barcodeScanned, this, [&got](const QString& c) { got << c; });
    QVERIFY(pty.send("111"));
    // Gives the reader time to take in the three digits, so that they wait in its own buffer and
    // not in the terminal when it is closed.
    QTest::qWait(40);
    reader.close();
    QVERIFY(!reader.isOpen());
    // Mode and port name are not set again, so they have to survive close(); only the unfinished
    // line may be lost.
    QVERIFY(reader.open());
    QVERIFY(pty.send("222\r"));
    QTRY_COMPARE(got.size(), 1);
    // A partial line kept over the close would make this 111222.
    QCOMPARE(got.at(0), QStringLiteral("222"));
}

QUORVANE_TEST_MAIN(TestBarcodeReader)
#include "tst_barcodereader.moc"
