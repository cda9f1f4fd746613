#include "access/recoverycodenotice.h"
#include "access/recoverycodestore.h"
#include "modalscript.h"
#include "support/testenv.h"

#include <QtTest>

class TestRecoveryCodeNotice : public QObject
{
    Q_OBJECT
private slots:
    void init() { TestEnv::clearSettings(); }

    void theNewCodeIsShownOnceInItsRun()
    {
        RecoveryCodeStore firstRun;
        firstRun.ensureRecoveryCode();
        ModalScript script;
        script.answerMessage(QMessageBox::Ok);
        QVERIFY(showNewRecoveryCode(firstRun));

        QVERIFY(script.allAnswered());
        QCOMPARE(script.seen.size(), 1);
        const ModalScript::Seen box = script.seen.first();
        QCOMPARE(box.title, QStringLiteral("Save Your Recovery Code"));
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.buttons, QStringList{QStringLiteral("OK")});
        QCOMPARE(box.text, QStringLiteral("<b>Write down your recovery code and keep it safe.</b>"));
        QCOMPARE(box.informative,
                 QStringLiteral("If you ever forget your password, this code lets you reset it from the login screen."
                                "<br><br><b style='font-size:14pt;letter-spacing:2px;white-space:nowrap;'>")
                     + firstRun.recoveryCode()
                     + QStringLiteral("</b><br><br>This code will <b>not</b> be shown again."));

        RecoveryCodeStore secondRun;
        secondRun.ensureRecoveryCode();
        QVERIFY(!showNewRecoveryCode(secondRun));
        QCOMPARE(script.seen.size(), 1);
    }

    // The code is kept by writing it down or copying it: it can be
    // selected, and only the box's own button dismisses the box.
    void onlyItsButtonDismissesTheCode()
    {
        RecoveryCodeStore store;
        store.ensureRecoveryCode();
        ModalScript script;
        bool stayedAfterEscape = false;
        bool stayedAfterClose = false;
        Qt::TextInteractionFlags flags;
        script.handleDialog<QMessageBox>([&](QMessageBox* box) {
            flags = box->textInteractionFlags();
            QTest::keyClick(box, Qt::Key_Escape);
            stayedAfterEscape = box->isVisible();
            box->close();
            stayedAfterClose = box->isVisible();
            box->button(QMessageBox::Ok)->click();
        });
        QVERIFY(showNewRecoveryCode(store));
        QVERIFY(script.allAnswered());
        QVERIFY(stayedAfterEscape);
        QVERIFY(stayedAfterClose);
        QVERIFY(flags & Qt::TextSelectableByMouse);
        QVERIFY(flags & Qt::TextSelectableByKeyboard);
    }
};

QUORVANE_TEST_MAIN(TestRecoveryCodeNotice)
#include "tst_recoverycodenotice.moc"
