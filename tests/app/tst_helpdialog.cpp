/*
 * Tests the help window: the headings drawn from its text, the chapter list and the search. The
 * window is reached through the static showHelp() and current(), so it is shared state that
 * cleanup() removes after each test. Search is driven in two ways, by calling onSearch() directly
 * and by typing into the shown window.
 */
#include "app/helpdialog.h"
#include "support/testenv.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextEdit>

class TestHelpDialog : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        // The tests open the window without a parent that would delete it, and a window already
        // closed may leave null here.
        if (HelpDialog::current())
            delete HelpDialog::current();
    }

    void headingsOfTwoLevels()
    {
        QTextDocument doc;
        // Holds five headings, of which three count: "Deep" is on level 3 and the one before "Two"
        // has no text.
        doc.setMarkdown(QStringLiteral("# One\n\ntext\n\n## Sub\n\n### Deep\n\n#   \n\n# Two\n"));
        const QList<HelpHeading> headings = helpHeadings(&doc);
        QCOMPARE(headings.size(), 3);
        QCOMPARE(headings.at(0).text, QStringLiteral("One"));
        QCOMPARE(headings.at(1).level, 2);
        QCOMPARE(headings.at(1).text, QStringLiteral("Sub"));
        QCOMPARE(headings.at(2).text, QStringLiteral("Two"));
        QVERIFY(headings.at(1).position > headings.at(0).position);
        // A null document gives an empty list.
        QVERIFY(helpHeadings(nullptr).isEmpty());
    }

    // The carried manual is listed chapter by chapter, sections indented,
    // and one window serves every request.
    void manualChaptersAndOneWindow()
    {
        HelpDialog::showHelp(nullptr);
        HelpDialog* help = HelpDialog::current();
        QVERIFY(help);
        QVERIFY(!help->isModal());
        QListWidget* contents = help->contents();
        QVERIFY(contents->count() > 10);
        QCOMPARE(contents->item(0)->text(), QStringLiteral("1. Getting started"));
        QVERIFY(contents->item(0)->font().bold());
        // Four leading spaces mark a section below the chapter in the row above.
        QVERIFY(contents->item(1)->text().startsWith(QStringLiteral("    ")));
        // The lower-case word finds "Keyboard shortcuts", so a topic need be neither the full
        // title nor in its exact case.
        HelpDialog::showHelp(nullptr, QStringLiteral("keyboard"));
        QCOMPARE(HelpDialog::current(), help);
        QVERIFY(contents->currentItem()->text().contains(QStringLiteral("Keyboard shortcuts")));
        const int scrolled = help->browser()->verticalScrollBar()->value();
        HelpDialog::showHelp(nullptr, QStringLiteral("no such chapter"));
        // An unknown topic must leave the reader at the same place.
        QCOMPARE(help->browser()->verticalScrollBar()->value(), scrolled);
        help->close();
        // QTRY_VERIFY runs the event loop while it waits, which a deferred deletion needs. From
        // here on help and contents must not be used.
        QTRY_VERIFY(!HelpDialog::current());
        HelpDialog::showHelp(nullptr);
        QVERIFY(HelpDialog::current());
    }

    void searchStepsAndWraps()
    {
        HelpDialog::showHelp(nullptr);
        HelpDialog* help = HelpDialog::current();
        QLineEdit* search = help->searchField();
        // "recovery code" appears in exactly two places of the manual.
        search->setText(QStringLiteral("recovery code"));
        help->onSearch();
        // The cursor position identifies the match, so the three searches can be compared: first,
        // a later one, then the first again after wrapping.
        const int first = help->browser()->textCursor().position();
        QVERIFY(help->searchStatus()->text().isEmpty());
        help->onSearch();
        const int second = help->browser()->textCursor().position();
        QVERIFY(second > first);
        help->onSearch();
        QCOMPARE(help->browser()->textCursor().position(), first);
        QCOMPARE(help->searchStatus()->text(), QStringLiteral("Wrapped to the top"));
        search->setText(QStringLiteral("zebra crossing"));
        help->onSearch();
        QCOMPARE(help->searchStatus()->text(), QStringLiteral("Not found"));
        // The text becomes "zebra crossinga", which has no match either, yet typing must clear the
        // old message; only a search step reports.
        QTest::keyClick(search, Qt::Key_A);
        QVERIFY(help->searchStatus()->text().isEmpty());
    }

    // Typed into the shown window: the matches light up while typing, and
    // Enter steps to the next one with the manual still open.
    void enterStepsToTheNextMatchAndKeepsTheManual()
    {
        HelpDialog::showHelp(nullptr);
        HelpDialog* help = HelpDialog::current();
        QVERIFY(QTest::qWaitForWindowExposed(help));
        QLineEdit* search = help->searchField();
        search->setFocus();
        QTest::keyClicks(search, QStringLiteral("recovery"));
        QList<QTextEdit::ExtraSelection> marks = help->browser()->extraSelections();
        // Each "recovery code" contains "recovery", so the shorter text has at least the same two
        // matches.
        QVERIFY(marks.size() >= 2);
        for (const QTextEdit::ExtraSelection& mark : marks)
            QCOMPARE(mark.cursor.selectedText().toLower(), QStringLiteral("recovery"));
        QTest::keyClicks(search, QStringLiteral(" code"));
        QCOMPARE(help->browser()->extraSelections().size(), 2);

        QTest::keyClick(search, Qt::Key_Return);
        // Lets anything queued by the key run, so a close set off by Enter would be seen by the
        // next check.
        QCoreApplication::processEvents();
        QVERIFY(help->isVisible());
        const int first = help->browser()->textCursor().position();
        QCOMPARE(help->browser()->textCursor().selectedText().toLower(), QStringLiteral("recovery code"));
        // Key_Return is the main key and Key_Enter the one on the keypad; both must step.
        QTest::keyClick(search, Qt::Key_Enter);
        QCoreApplication::processEvents();
        QVERIFY(help->isVisible());
        QVERIFY(help->browser()->textCursor().position() > first);

        search->clear();
        QVERIFY(help->browser()->extraSelections().isEmpty());
    }
};

QUORVANE_TEST_MAIN(TestHelpDialog)
#include "tst_helpdialog.moc"
