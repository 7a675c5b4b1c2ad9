#include "app/OperationRoutines.h"
#include "app/mdiMain.h"
#include "coreui/AppContext.h"
#include "panel/frmQTV5170.h"
#include "panel/frmState.h"
#include "records/data/Database.h"
#include "support/CapturedBoxes.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

// What Start says when no meter answers: the fixed "Communication Error!", then the device
// tried, the system's reason and what to do; the DEAD field's tool tip tells the same.
class tst_LinkMessages : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<AppContext> ctx_;
    std::unique_ptr<mdiMain> frame_;
    CapturedBoxes boxes_;

    // Start pressed with the connection of the record; what the box and the tool tip said.
    QString pressStart()
    {
        boxes_.clear();
        RestoreSetting(*ctx_);
        ctx_->frontPanel->cmdStart->click();
        const QString shown = boxes_.texts.isEmpty() ? QStringLiteral("(no message)") : boxes_.texts.last();
        return shown + QStringLiteral("\n--\n") + ctx_->state->txtConn->toolTip();
    }

    // The same in a child process that runs as the user nobody, for whom the file is locked: a
    // test run as root opens every file.
    QString pressStartAsNobody()
    {
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr)
            return QStringLiteral("no user nobody");
        int pipe[2];
        if (::pipe(pipe) != 0)
            return QStringLiteral("no pipe");
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipe[0]);
            QByteArray text = "cannot drop to nobody";
            if (::setgid(nobody->pw_gid) == 0 && ::setuid(nobody->pw_uid) == 0)
                text = pressStart().toUtf8();
            [[maybe_unused]] const ssize_t written = ::write(pipe[1], text.constData(), size_t(text.size()));
            ::_exit(0);
        }
        ::close(pipe[1]);
        QByteArray text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, n);
        ::close(pipe[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        return QString::fromUtf8(text);
    }

private Q_SLOTS:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        // The user nobody must reach the device files in it.
        QVERIFY(QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                        QFile::ExeGroup | QFile::ExeOther));
        ctx_ = std::make_unique<AppContext>();
        ctx_->appFolder = dir_->path();
        ctx_->io.gpibInterface = IoConfig::GpibInterface::Virtual;
        ctx_->io.timeoutMs = 200;
        boxes_.clear();
        boxes_.otherwise = QMessageBox::Ok;
        boxes_.attach(ctx_->messageBoxes);
        frame_ = std::make_unique<mdiMain>(*ctx_);
        frame_->endProcess = [] {};
        QCOMPARE(frame_->MDIForm_Load(), QString());
        // Start waits for the start-up check of the trace, a record job of its own.
        QTRY_VERIFY(ctx_->frontPanel->cmdStart->isEnabled());
    }

    void cleanup()
    {
        frame_.reset();
        if (ctx_ && !ctx_->dbConnection.isEmpty())
            Database::close(ctx_->dbConnection);
        ctx_.reset();
        dir_.reset();
    }

    void startTellsDeviceReasonAndFix_data()
    {
        QTest::addColumn<QString>("port"); // "" = no connection chosen; "locked:" = a file nobody may open
        QTest::addColumn<QStringList>("told");
        QTest::newRow("wrong port") << "ttyUSB7"
                                    << QStringList{"Device: serial port 1 (", "/ttyUSB7).", "no such device",
                                                   "cable is plugged in", "Setting > Setting..."};
        QTest::newRow("port without permission")
            << "locked:ttyS9"
            << QStringList{"Device: serial port 1 (", "/ttyS9).", "Permission denied",
                           "sudo adduser $USER dialout, then log out and in again"};
        QTest::newRow("no connection chosen")
            << ""
            << QStringList{"No connection to the meter is chosen yet.", "Setting > Setting...", "--demo"};
    }
    void startTellsDeviceReasonAndFix()
    {
        QFETCH(QString, port);
        QFETCH(QStringList, told);
        const bool locked = port.startsWith(u"locked:");
        const QString device = dir_->filePath(port.section(u':', -1));
        if (locked) {
            QFile file(device);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            QVERIFY(QFile::setPermissions(device, QFile::Permissions()));
        }
        OperationSettings& s = ctx_->operationSettings;
        s.sUseSerial = port.isEmpty() ? QString() : QStringLiteral("1");
        s.sUseGPIB = QString();
        s.iComPort = 1;
        s.iBaudRate = 9600;
        ctx_->io.serialPorts[0] = port.isEmpty() ? QString() : device;

        const QString said = locked && ::geteuid() == 0 ? pressStartAsNobody() : pressStart();
        const QString box = said.section(QStringLiteral("\n--\n"), 0, 0);
        const QString tip = said.section(QStringLiteral("\n--\n"), 1);
        QVERIFY2(box.startsWith(QLatin1String("Communication Error!\n\n")), qPrintable(said));
        for (const QString& part : told) {
            QVERIFY2(box.contains(part), qPrintable(part + QStringLiteral(" not in: ") + box));
            QVERIFY2(tip.contains(part), qPrintable(part + QStringLiteral(" not in the tool tip: ") + tip));
        }
    }
};

QTEST_MAIN(tst_LinkMessages)
#include "tst_LinkMessages.moc"
