#include "modalscript.h"
#include "support/testenv.h"

#include <QMessageBox>
#include <QtTest>

// Two scripts alive at once, as when a test keeps the script of an earlier
// step in scope while it scripts the next one: each box goes to the same
// script on every run, whichever script's timer happens to come first.
class TestModalScript : public QObject
{
    Q_OBJECT
private slots:
    void aBoxGoesToTheNewestScriptThatWaitsForIt_data()
    {
        QTest::addColumn<int>("olderAnswer"); // 0: no step left
        QTest::addColumn<int>("newerAnswer");
        QTest::addColumn<int>("pressed");
        QTest::addColumn<int>("olderSeen");
        QTest::addColumn<int>("newerSeen");
        QTest::addColumn<int>("newerUnexpected");
        const int none = 0;
        const int ok = QMessageBox::Ok;
        const int yes = QMessageBox::Yes;
        QTest::newRow("the older script is done, the newer one answers") << none << ok << ok << 0 << 1 << 0;
        QTest::newRow("both wait: the newer one answers") << yes << ok << ok << 0 << 1 << 0;
        QTest::newRow("only the older one waits: it answers") << yes << none << yes << 1 << 0 << 0;
        QTest::newRow("neither waits: the newer one refuses the box") << none << none << -1 << 0 << 1 << 1;
    }

    void aBoxGoesToTheNewestScriptThatWaitsForIt()
    {
        QFETCH(int, olderAnswer);
        QFETCH(int, newerAnswer);
        QFETCH(int, pressed);
        QFETCH(int, olderSeen);
        QFETCH(int, newerSeen);
        QFETCH(int, newerUnexpected);
        ModalScript older;
        if (olderAnswer)
            older.answerMessage(QMessageBox::StandardButton(olderAnswer));
        // The older script's timer now always comes due first.
        QTest::qSleep(2);
        ModalScript newer;
        if (newerAnswer)
            newer.answerMessage(QMessageBox::StandardButton(newerAnswer));

        QMessageBox box(QMessageBox::Question, QStringLiteral("Pick"), QStringLiteral("Which?"),
                        QMessageBox::Ok | QMessageBox::Yes | QMessageBox::Cancel);
        const int result = box.exec();
        if (pressed >= 0)
            QCOMPARE(result, pressed);
        else
            QVERIFY(result != QMessageBox::Ok && result != QMessageBox::Yes);
        QCOMPARE(older.seen.size(), olderSeen);
        QCOMPARE(newer.seen.size(), newerSeen);
        QCOMPARE(newer.unexpectedCount(), newerUnexpected);
        QCOMPARE(older.unexpectedCount(), 0);
        const ModalScript::Seen& seen = olderSeen ? older.seen.first() : newer.seen.first();
        QCOMPARE(seen.title, QStringLiteral("Pick"));
    }

    // A script that goes out of scope hands the boxes back to the one
    // before it.
    void anEndedScriptLeavesTheBoxesToTheOneBefore()
    {
        ModalScript outer;
        outer.answerMessage(QMessageBox::Yes);
        QTest::qSleep(2);
        {
            ModalScript inner;
            inner.answerMessage(QMessageBox::Ok);
            QMessageBox first(QMessageBox::Question, QStringLiteral("First"), QStringLiteral("?"),
                              QMessageBox::Ok | QMessageBox::Yes);
            QCOMPARE(first.exec(), int(QMessageBox::Ok));
            QVERIFY(inner.allAnswered());
        }
        QMessageBox second(QMessageBox::Question, QStringLiteral("Second"), QStringLiteral("?"),
                           QMessageBox::Ok | QMessageBox::Yes);
        QCOMPARE(second.exec(), int(QMessageBox::Yes));
        QVERIFY(outer.allAnswered());
        QCOMPARE(outer.seen.size(), 1);
        QCOMPARE(outer.seen.first().title, QStringLiteral("Second"));
    }
};

QUORVANE_TEST_MAIN(TestModalScript)
#include "tst_modalscript.moc"
