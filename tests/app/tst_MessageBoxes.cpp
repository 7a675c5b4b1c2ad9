#include "coreui/MessageBoxes.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

// Nobody is at an ending program (a signal, the session's end): a message box that its last
// answers would open is written down and answered with its safest key, never left open.
class tst_MessageBoxes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unattendedBoxesAnswerThemselves_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("answer");
        QTest::newRow("question") << int(QMessageBox::Yes | QMessageBox::No) << int(QMessageBox::No);
        QTest::newRow("ok or cancel")
            << int(QMessageBox::Ok | QMessageBox::Cancel) << int(QMessageBox::Cancel);
        QTest::newRow("warning") << int(QMessageBox::Ok) << int(QMessageBox::Ok);
    }
    void unattendedBoxesAnswerThemselves()
    {
        QFETCH(int, buttons);
        QFETCH(int, answer);
        MessageBoxes boxes;
        boxes.unattended = true;
        // A box left open would hold this test: a timer ends it with a failure instead.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, this, [] {
            if (QWidget* open = QApplication::activeModalWidget())
                open->close();
            QFAIL("a message box was shown");
        });
        guard.start(2000);
        QTest::ignoreMessage(QtWarningMsg, "Warning: Communication Error!");
        QCOMPARE(
            int(boxes.show(nullptr, QMessageBox::Warning, QStringLiteral("Warning"),
                           QStringLiteral("Communication Error!"), QMessageBox::StandardButtons(buttons))),
            answer);
        QTest::ignoreMessage(QtWarningMsg, "No connection to the meter is chosen yet.");
        QCOMPARE(int(boxes.choose(nullptr, QMessageBox::Question, QString(),
                                  QStringLiteral("No connection to the meter is chosen yet."),
                                  QMessageBox::StandardButtons(buttons),
                                  {{QMessageBox::Ok, QStringLiteral("Go")}})),
                 answer);
    }
};

QTEST_MAIN(tst_MessageBoxes)
#include "tst_MessageBoxes.moc"
