/*
 * Runs the built window program and the command-line logger as child processes and judges them
 * from outside: by exit code, printed text, the files left in a folder and the rows in its SQLite
 * database. Tests that need a running program wait until it prints "shown " before they send a
 * signal or start a rival on the same folder. Each test works in its own temporary folder, so no
 * state passes from one to the next. Several tests depend on order: the holder of a folder must be
 * up before the rival starts, and gone before its leftovers are checked.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// The program itself, started in a temporary application folder.
class tst_Program : public QObject {
    Q_OBJECT

    static QString program() { return QStringLiteral(QTV_BIN_DIR "/qtv5170"); }

    // *seen (when given) gets what the program printed so far.
    static void startAndWaitShown(QProcess& process, const QStringList& arguments, QByteArray* seen = nullptr)
    {
        process.start(program(), arguments);
        QVERIFY2(process.waitForStarted(10000), qPrintable(process.errorString()));
        // The text goes into the caller's buffer or, without one, into a local. A caller that
        // looks for a later word needs the buffer, because one read can deliver "shown " together
        // with what follows, and a second read would not return it again.
        QByteArray local;
        QByteArray& out = seen != nullptr ? *seen : local;
        // Short waits let the loop notice a child that ended early. The read comes after the wait,
        // so text printed just before the exit is still collected.
        while (!out.contains("shown ") && process.state() == QProcess::Running) {
            process.waitForReadyRead(200);
            out += process.readAllStandardOutput();
        }
        QVERIFY2(out.contains("shown "), process.readAllStandardError().constData());
    }

private Q_SLOTS:
    void helpNamesTheOptions()
    {
        QProcess process;
        process.start(program(), {QStringLiteral("--help")});
        QVERIFY(process.waitForFinished(10000));
        const QByteArray help = process.readAllStandardOutput();
        QVERIFY(help.contains("--app-folder"));
        QVERIFY(help.contains("--demo"));
        QCOMPARE(process.exitCode(), 0);
    }

    // A signal ends the program through the quit step, which saves the operation file except in
    // a --demo run, which also leaves QTV-5170.ini alone.
    void signalsRunTheQuitStep_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("demo");
        QTest::newRow("SIGTERM") << int(SIGTERM) << false;
        QTest::newRow("SIGINT") << int(SIGINT) << false;
        QTest::newRow("SIGTERM, demo") << int(SIGTERM) << true;
    }
    void signalsRunTheQuitStep()
    {
        QFETCH(int, signalNumber);
        QFETCH(bool, demo);
        // Declared before the process and so destroyed after it: if a check fails, QProcess's
        // destructor kills the child before the folder is removed.
        QTemporaryDir dir;
        QStringList arguments{QStringLiteral("--app-folder"), dir.path(), QStringLiteral("--report-shown")};
        if (demo)
            arguments << QStringLiteral("--demo");
        QProcess process;
        startAndWaitShown(process, arguments);
        ::kill(pid_t(process.processId()), signalNumber);
        QVERIFY(process.waitForFinished(15000));
        // A process ended by the default action of SIGTERM or SIGINT would count as CrashExit, so
        // NormalExit shows that the program handled the signal itself.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        // The expected value is the negated flag: with demo true the file must be absent, with
        // demo false it must be there.
        QCOMPARE(QFile::exists(dir.filePath(QStringLiteral("QTV-5170.Log"))), !demo);
        if (!demo)
            QCOMPARE(QFile(dir.filePath(QStringLiteral("QTV-5170.Log"))).size(), 1704);
        // A first normal start writes the port table with its defaults, so it can be found.
        QCOMPARE(QFile::exists(dir.filePath(QStringLiteral("QTV-5170.ini"))), !demo);
    }

    // The counterpart of the signal test: here the program ends by itself, and even without --demo
    // the operation file must not appear.
    void quitAfterShownSavesNothing()
    {
        QTemporaryDir dir;
        QProcess process;
        process.start(program(),
                      {QStringLiteral("--app-folder"), dir.path(), QStringLiteral("--quit-after-shown")});
        QVERIFY(process.waitForFinished(15000));
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(process.readAllStandardOutput().startsWith("shown "));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("QTV-5170.Log"))));
    }

    // Without --app-folder a build tree keeps its files beside the executable, but an installed
    // program keeps them per user even where it could write beside itself (root and /usr/bin).
    void folderOfAnInstalledProgram_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::newRow("build tree") << false;
        QTest::newRow("installed") << true;
    }
    void folderOfAnInstalledProgram()
    {
        QFETCH(bool, installed);
        QTemporaryDir root;
        // A small install tree is built around a copy of the executable, so the files next to the
        // real one cannot influence the result.
        const QDir tree(root.path());
        QVERIFY(tree.mkpath(QStringLiteral("bin")));
        const QString copy = tree.filePath(QStringLiteral("bin/qtv5170"));
        QVERIFY(QFile::copy(program(), copy));
        // The desktop entry is the only difference between the two rows. Opening it for writing
        // creates it, and it stays empty, so its presence alone has to decide.
        if (installed) {
            QVERIFY(tree.mkpath(QStringLiteral("share/applications")));
            QFile entry(tree.filePath(QStringLiteral("share/applications/io.github.qtv5170.desktop")));
            QVERIFY(entry.open(QIODevice::WriteOnly));
        }
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Moves the per-user data folder into the temporary tree, so the test neither reads nor
        // writes the real user's data.
        env.insert(QStringLiteral("XDG_DATA_HOME"), tree.filePath(QStringLiteral("data")));
        process.setProcessEnvironment(env);
        process.start(copy, {QStringLiteral("--quit-after-shown")});
        QVERIFY(process.waitForFinished(15000));
        QCOMPARE(process.exitCode(), 0);
        const QString perUser = tree.filePath(QStringLiteral("data/qtv5170/QTV5170.db"));
        const QString beside = tree.filePath(QStringLiteral("bin/QTV5170.db"));
        // Exactly one of the two places may hold the database. With installed true that is
        // data/qtv5170/QTV5170.db, and bin/QTV5170.db must be missing.
        QCOMPARE(QFile::exists(perUser), installed);
        QCOMPARE(QFile::exists(beside), !installed);
    }

    void aDatabaseThatIsNoneStopsStartUp()
    {
        QTemporaryDir dir;
        QFile bad(dir.filePath(QStringLiteral("QTV5170.db")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write(QByteArray(4096, 'x'));
        // Closing flushes the bytes to disk before the program starts. Left in QFile's buffer,
        // they would leave an empty file, which SQLite accepts as a new database.
        bad.close();
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        process.setProcessEnvironment(env);
        process.start(program(),
                      {QStringLiteral("--app-folder"), dir.path(), QStringLiteral("--quit-after-shown")});
        // The message box waits for an answer; the reason is on standard error first.
        QByteArray err;
        // The macro evaluates its expression again on each poll, so err grows until the file name
        // is complete, even if the message arrives in pieces.
        QTRY_VERIFY_WITH_TIMEOUT((err += process.readAllStandardError()).contains("QTV5170.db"), 15000);
        QVERIFY(!process.readAllStandardOutput().contains("shown"));
        process.kill();
        process.waitForFinished(5000);
    }

    void aSecondProgramOnTheFolderIsRefused()
    {
        QTemporaryDir dir;
        const QStringList arguments{QStringLiteral("--app-folder"), dir.path(), QStringLiteral("--demo"),
                                    QStringLiteral("--report-shown")};
        QProcess first;
        QByteArray out;
        startAndWaitShown(first, arguments, &out);
        // Its start-up check of the trace has answered (an empty trace): what is stored from now on
        // is the first one's working trace.
        QTRY_VERIFY_WITH_TIMEOUT((out += first.readAllStandardOutput()).contains("checked "), 15000);
        {
            // The inner block destroys the query and the connection handle before removeDatabase,
            // which Qt requires to be called with no handle left in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("trace"));
            db.setDatabaseName(dir.filePath(QStringLiteral("QTV5170.db")));
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral(
                "insert into datatemp (SeqNo, PVal) values (0, '1 V'), (1, '2 V'), (2, '3 V')")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("trace"));

        QProcess second;
        second.start(program(), arguments);
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += second.readAllStandardError()).contains("in use by another program"),
                                 15000);
        const QString message = QString::fromLocal8Bit(err);
        QVERIFY2(message.contains(QDir::toNativeSeparators(dir.path())), qPrintable(message));
        // The refusal must name the holder: if the first process has number 4711, the text has to
        // contain "qtv5170 (process 4711 on ". What follows is not compared.
        QVERIFY2(message.contains(QStringLiteral("qtv5170 (process %1 on ").arg(first.processId())),
                 qPrintable(message));
        QVERIFY(!second.readAllStandardOutput().contains("shown"));
        second.kill();
        second.waitForFinished(5000);

        // The refused start must not have disturbed the holder, which is still running and then
        // ends in the normal way.
        QCOMPARE(first.state(), QProcess::Running);
        ::kill(pid_t(first.processId()), SIGTERM);
        QVERIFY(first.waitForFinished(15000));
        QCOMPARE(first.exitCode(), 0);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("after"));
            db.setDatabaseName(dir.filePath(QStringLiteral("QTV5170.db")));
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("select group_concat(PVal, ',') from datatemp order by SeqNo")));
            QVERIFY(q.next());
            // All three rows come back as one joined string, so neither the second start nor the
            // first program's exit has cleared or changed the trace.
            QCOMPARE(q.value(0).toString(), QStringLiteral("1 V,2 V,3 V"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("after"));
        // An orderly exit removes the lock file, unlike the SIGKILL in aStaleLockIsTakenOver.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("QTV5170.lock"))));
    }

    void theLoggerSharesTheLock()
    {
        // The command-line logger on a folder the window program holds, and the other way round.
        QTemporaryDir dir;
        QProcess window;
        startAndWaitShown(window, {QStringLiteral("--app-folder"), dir.path(), QStringLiteral("--demo"),
                                   QStringLiteral("--report-shown")});
        QProcess logger;
        logger.start(QStringLiteral(QTV_BIN_DIR "/qtv5170-log"),
                     {QStringLiteral("--app-folder"), dir.path(), QStringLiteral("--demo"),
                      QStringLiteral("--duration"), QStringLiteral("2")});
        QVERIFY(logger.waitForFinished(15000));
        // The refused logger ends by itself with code 1, whereas the refused window program has to
        // be killed because its message box waits.
        QCOMPARE(logger.exitCode(), 1);
        const QString err = QString::fromLocal8Bit(logger.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("process %1").arg(window.processId())), qPrintable(err));
        ::kill(pid_t(window.processId()), SIGTERM);
        QVERIFY(window.waitForFinished(15000));
        // The window program must have ended before the roles are swapped, or the logger would be
        // refused again.
        QCOMPARE(window.exitCode(), 0);

        logger.start(QStringLiteral(QTV_BIN_DIR "/qtv5170-log"),
                     {QStringLiteral("--app-folder"), dir.path(), QStringLiteral("--demo")});
        QVERIFY(logger.waitForStarted(10000));
        // The lock file is the sign that the logger holds the folder. Without this wait the window
        // program could get there first.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath(QStringLiteral("QTV5170.lock"))), 10000);
        QProcess second;
        second.start(program(), {QStringLiteral("--app-folder"), dir.path(), QStringLiteral("--demo")});
        QByteArray secondErr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (secondErr += second.readAllStandardError()).contains(QByteArray::number(logger.processId())),
            15000);
        second.kill();
        second.waitForFinished(5000);
        ::kill(pid_t(logger.processId()), SIGTERM);
        QVERIFY(logger.waitForFinished(15000));
    }

    void aStaleLockIsTakenOver()
    {
        QTemporaryDir dir;
        QProcess killed;
        startAndWaitShown(killed,
                          {QStringLiteral("--app-folder"), dir.path(), QStringLiteral("--report-shown")});
        killed.kill(); // SIGKILL: the lock file stays behind
        // Waiting also reaps the child, so the process that held the lock is really gone when the
        // next one starts.
        QVERIFY(killed.waitForFinished(5000));
        // Checks the precondition: with no lock file left behind, the start below would prove
        // nothing about taking one over.
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("QTV5170.lock"))));

        QProcess next;
        next.start(program(),
                   {QStringLiteral("--app-folder"), dir.path(), QStringLiteral("--quit-after-shown")});
        QVERIFY(next.waitForFinished(15000));
        QCOMPARE(next.exitCode(), 0);
        QVERIFY2(next.readAllStandardOutput().startsWith("shown "), next.readAllStandardError().constData());
    }
};

// The test process opens no window itself, so a core application is enough; it still supplies the
// event handling that QProcess and the polling macros use.
QTEST_GUILESS_MAIN(tst_Program)
#include "tst_Program.moc"
