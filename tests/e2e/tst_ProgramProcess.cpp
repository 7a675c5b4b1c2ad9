#include "E2e.h"
#include "support/MeterSim.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// The program as a whole, in its own process, against qtv5170-sim on a pseudo-terminal: what it
// sends the meter from start to first activation, and what its quit on SIGTERM leaves behind.
class tst_ProgramProcess : public QObject {
    Q_OBJECT

    // The program on the application folder, offscreen, its errors on ours.
    static void startProgram(QProcess& program, const QString& folder)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(QTV_BIN_DIR "/qtv5170"), {QStringLiteral("--app-folder"), folder});
        program.waitForStarted(10000);
    }

private Q_SLOTS:
    void startSendsConnectionThenStoredFunction_data()
    {
        QTest::addColumn<QString>("storedFunction");
        QTest::addColumn<int>("rangeVolt");
        QTest::addColumn<int>("rangeOhm");
        QTest::addColumn<QString>("functionCommand");
        QTest::addColumn<QString>("functionAfterQuit");

        // No stored function: the first activation presses DCV with the auto range.
        QTest::newRow("nothing stored") << QString() << 0 << 0 << ":CONF:VOLT:DC 0"
                                        << "DC Voltage";
        // A stored function and range come back from the file and reach the meter.
        QTest::newRow("AC Voltage, 50 V") << "AC Voltage" << 50 << 0 << ":CONF:VOLT:AC 50"
                                          << "AC Voltage";
        QTest::newRow("resistance, 500 kOhm") << "Resitance" << 0 << 500 << ":CONF:RES 500"
                                              << "Resitance";
    }
    void startSendsConnectionThenStoredFunction()
    {
        QFETCH(QString, storedFunction);
        QFETCH(int, rangeVolt);
        QFETCH(int, rangeOhm);
        QFETCH(QString, functionCommand);
        QFETCH(QString, functionAfterQuit);

        MeterSim sim;
        QVERIFY2(sim.start(), qPrintable(sim.error()));
        QTemporaryDir folder;
        OperationSettings stored = E2e::serialSettings();
        stored.sLastFunction = storedFunction;
        stored.iRangeVolt = std::int16_t(rangeVolt);
        stored.iRangeOhm = std::int16_t(rangeOhm);
        QVERIFY(E2e::writeAppFolder(folder.path(), sim.link(), stored));

        QProcess program;
        startProgram(program, folder.path());
        QVERIFY2(program.state() == QProcess::Running, qPrintable(program.errorString()));

        // Wait for the first activation's function command and the function read-back after it.
        QStringList sent;
        qsizetype command = -1;
        const QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && program.state() == QProcess::Running) {
            sent = sim.commands();
            command = E2e::indexFrom(sent, functionCommand);
            if (command >= 0 && E2e::indexFrom(sent, QStringLiteral(":CONF:FUNC?"), command + 1) >= 0)
                break;
            QTest::qWait(100);
        }
        const QByteArray seen = sent.join(QStringLiteral(" | ")).toUtf8();
        QVERIFY2(command >= 0, seen.constData());

        // The connection step's register query comes first, the status bar's function read-back
        // after it, and the stored function only once the link is up.
        const qsizetype connect = E2e::indexFrom(sent, QStringLiteral("*SRE?"));
        QVERIFY2(connect >= 0, seen.constData());
        const qsizetype readBack = E2e::indexFrom(sent, QStringLiteral(":CONF:FUNC?"), connect + 1);
        QVERIFY2(readBack > connect && readBack < command, seen.constData());
        QVERIFY2(E2e::indexFrom(sent, QStringLiteral(":CONF:FUNC?"), command + 1) > command,
                 seen.constData());
        // The first activation presses one key, once.
        QCOMPARE(sent.count(functionCommand), 1);
        for (qsizetype i = 0; i < command; ++i)
            QVERIFY2(!sent.at(i).startsWith(QStringLiteral(":CONF:VOLT")) &&
                         !sent.at(i).startsWith(QStringLiteral(":CONF:RES")),
                     seen.constData());

        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(15000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);

        // The quit step saved the record: the same settings, the function now active.
        const QString operationFile = folder.filePath(QStringLiteral("QTV-5170.Log"));
        QCOMPARE(QFileInfo(operationFile).size(), OperationFile::recordSize);
        OperationSettings saved;
        QVERIFY(OperationFile::read(operationFile, saved));
        OperationSettings expected = stored;
        expected.sLastFunction = functionAfterQuit;
        QCOMPARE(saved.sLastFunction.value(), expected.sLastFunction.value());
        QCOMPARE(OperationFile::encode(saved), OperationFile::encode(expected));
        // The transmit-log option was never ticked: no execution log.
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("QTV_5170_Exection.log"))));
    }

    // SIGTERM while the meter is still answering (each reply 600 ms late): the quit step lets the
    // exchange in flight and the presses asked before it run out on the meter thread, then saves;
    // the process ends by itself, soon after the meter's last answer.
    void sigtermDuringASlowExchange()
    {
        MeterSim sim;
        QVERIFY2(sim.start({QStringLiteral("--fault-late"), QStringLiteral("600")}), qPrintable(sim.error()));
        QTemporaryDir folder;
        QVERIFY(E2e::writeAppFolder(folder.path(), sim.link(), E2e::serialSettings(), 2000));

        QProcess program;
        startProgram(program, folder.path());
        QVERIFY2(program.state() == QProcess::Running, qPrintable(program.errorString()));

        // The first activation's key press has reached the meter; its reply is still on its way.
        const QString command = QStringLiteral(":CONF:VOLT:DC 0");
        QTRY_VERIFY_WITH_TIMEOUT(sim.commands().contains(command) || program.state() != QProcess::Running,
                                 30000);
        QVERIFY(program.state() == QProcess::Running);
        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);

        // The press ran out whole (its read-backs after the command), and the record saved at the
        // end holds the function it set.
        const QStringList sent = sim.commands();
        const qsizetype at = sent.indexOf(command);
        QVERIFY2(E2e::indexFrom(sent, QStringLiteral(":CONF:FUNC?"), at + 1) > at,
                 qPrintable(sent.join(" | ")));
        OperationSettings saved;
        QVERIFY(OperationFile::read(folder.filePath(QStringLiteral("QTV-5170.Log")), saved));
        QCOMPARE(saved.sLastFunction.value(), QStringLiteral("DC Voltage"));
    }
};

QTEST_GUILESS_MAIN(tst_ProgramProcess)
#include "tst_ProgramProcess.moc"
