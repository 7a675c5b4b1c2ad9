/*
 * Runs the routines that carry the operation settings between file, record, windows and meter.
 * Each slot calls build() for a fresh context, database and set of windows, changes the record or
 * the window fields, calls a routine such as RestoreSetting or SaveOperation, and then reads the
 * other side. The context is the shared hub: it holds the record, the meter and plain pointers to
 * the windows, which this class owns. cleanup() therefore takes everything down in the reverse
 * order of build().
 */
#include "app/OperationRoutines.h"
#include "app/wiring/WindowLinks.h"
#include "core/OperationFile.h"
#include "coreui/AppContext.h"
#include "instrument/transport/GpibIo.h"
#include "instrument/transport/SerialIo.h"
#include "panel/PanelLinks.h"
#include "panel/frmQTV5170.h"
#include "panel/frmState.h"
#include "records/RecordsLinks.h"
#include "records/data/Database.h"
#include "records/frmDataTable.h"

#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <memory>
#include <span>
#include <stdlib.h>
#include <unistd.h>

// The routines against the three windows they touch, built as start-up builds them, on the
// virtual meter (or on a link that cannot come up).
class tst_OperationRoutines : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Null until build() runs; the rows of connectionSteps never call it.
    std::unique_ptr<AppContext> ctx_;
    std::unique_ptr<frmDataTable> table_;
    std::unique_ptr<frmState> state_;
    std::unique_ptr<frmQTV5170> panel_;

    // Called by the slots rather than by init(), since some need another interface or port, or a
    // file in place first. A QVERIFY that fails in here leaves only build(), and the slot carries
    // on.
    void build(IoConfig::GpibInterface gpib = IoConfig::GpibInterface::Virtual, const QString& port1 = {})
    {
        ctx_ = std::make_unique<AppContext>();
        ctx_->appFolder = dir_->path();
        ctx_->io.gpibInterface = gpib;
        ctx_->io.timeoutMs = 200;
        // A serial device that is not there, so an RS-232 connection never comes up.
        ctx_->io.serialPorts = {
            dir_->filePath(QStringLiteral("ttyNone1")), dir_->filePath(QStringLiteral("ttyNone2")),
            dir_->filePath(QStringLiteral("ttyNone3")), dir_->filePath(QStringLiteral("ttyNone4"))};
        // Replaces the first path only, the one that port number 1 stands for.
        if (!port1.isEmpty())
            ctx_->io.serialPorts[0] = port1;
        // Listening without a port number makes the system pick a free one. Once probe is
        // destroyed nothing listens there, so the controller is absent without relying on a fixed
        // port being unused.
        if (gpib == IoConfig::GpibInterface::PrologixTcp) {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            ctx_->io.prologixPort = probe.serverPort(); // closed again when probe goes
        }
        // An empty string means that the database opened.
        QCOMPARE(Database::open(*ctx_), QString());
        // Each window is entered in the context before the next one is built. The order matters
        // because settings are already restored during build(): startUpAsksASilentMeterOnce finds
        // the connection result in the state window straight after it.
        table_ = std::make_unique<frmDataTable>(*ctx_, makeRecordsLinks(*ctx_));
        ctx_->dataTable = table_.get();
        state_ = std::make_unique<frmState>(*ctx_, makePanelLinks(*ctx_));
        ctx_->state = state_.get();
        panel_ = std::make_unique<frmQTV5170>(*ctx_, makePanelLinks(*ctx_));
        ctx_->frontPanel = panel_.get();
    }

    OperationSettings& record() { return ctx_->operationSettings; }
    // The cast gives null if the meter holds another kind of object, so portsAndAddress checks
    // both before using them.
    GpibIo* gpib() const { return qobject_cast<GpibIo*>(ctx_->Meter.CWGPIB1); }
    SerialIo* serial() const { return qobject_cast<SerialIo*>(ctx_->Meter.CWSerial1); }

private Q_SLOTS:
    void init() { dir_ = std::make_unique<QTemporaryDir>(); }

    void cleanup()
    {
        // Without a context there is nothing to close. dir_ then stays until the next init()
        // replaces it, which removes the old folder.
        if (!ctx_)
            return;
        // The pointer is cleared before the window is destroyed, so code that runs during
        // destruction finds null rather than a window that is half gone.
        ctx_->frontPanel = nullptr;
        panel_.reset();
        ctx_->state = nullptr;
        state_.reset();
        ctx_->dataTable = nullptr;
        table_.reset();
        // Closed after the windows that work with it, but while the context still holds the
        // connection name.
        Database::close(ctx_->dbConnection);
        ctx_.reset();
        dir_.reset();
    }

    void connectionSteps_data()
    {
        QTest::addColumn<QString>("useSerial");
        QTest::addColumn<QString>("useGpib");
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("neither") << ""
                                 << "" << QStringList{};
        QTest::newRow("serial only") << "1"
                                     << "" << QStringList{"RS232"};
        // A field that is not empty gives one step. "1" picks its own method, and another value
        // picks the opposite one, so "0" for serial asks for GPIB.
        QTest::newRow("serial 0 means GPIB") << "0"
                                             << "" << QStringList{"GPIB"};
        QTest::newRow("GPIB only") << ""
                                   << "1" << QStringList{"GPIB"};
        QTest::newRow("GPIB 0 means serial") << ""
                                             << "0" << QStringList{"RS232"};
        // Both fields are filled and both point to serial, so the same step comes twice.
        // startUpAsksASilentMeterOnce checks that this still costs a single attempt.
        QTest::newRow("1 and 0: serial twice") << "1"
                                               << "0" << QStringList{"RS232", "RS232"};
        QTest::newRow("0 and 1: GPIB twice") << "0"
                                             << "1" << QStringList{"GPIB", "GPIB"};
        // The serial field is handled first, so the GPIB step comes last and has the final word.
        QTest::newRow("1 and 1: GPIB decides") << "1"
                                               << "1" << QStringList{"RS232", "GPIB"};
        // The blank gives no step, and "x" is not "1", so the GPIB field asks for serial.
        QTest::newRow("blank is empty") << " "
                                        << "x" << QStringList{"RS232"};
    }
    void connectionSteps()
    {
        QFETCH(QString, useSerial);
        QFETCH(QString, useGpib);
        QFETCH(QStringList, steps);
        OperationSettings s;
        s.sUseSerial = useSerial;
        s.sUseGPIB = useGpib;
        // The leading colons are needed: inside the class the plain name means this slot and hides
        // the routine.
        QCOMPARE(::connectionSteps(s), steps);
    }

    // Port, baud rate and address go to the I/O objects only when above 0; odd values from a
    // file written elsewhere are applied without harm.
    void portsAndAddress_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("expectPort");
        QTest::addColumn<int>("expectBaud");
        QTest::addColumn<int>("expectAddress");
        QTest::newRow("all zero: nothing applied") << 0 << 0 << 0 << 2 << 4800 << 7;
        QTest::newRow("usual values") << 3 << 9600 << 12 << 3 << 9600 << 12;
        // Port 9 lies beyond the four configured device paths, yet the number is still handed on
        // as it is.
        QTest::newRow("port 9, baud 1234") << 9 << 1234 << 0 << 9 << 1234 << 7;
        QTest::newRow("negative values") << -1 << -9600 << -4 << 2 << 4800 << 7;
    }
    void portsAndAddress()
    {
        QFETCH(int, port);
        QFETCH(int, baud);
        QFETCH(int, address);
        build();
        QVERIFY(gpib() && serial());
        // Start values that differ from those in the rows. Where a row expects 2, 4800 and 7, it
        // shows that the zero or negative value was skipped.
        serial()->setPortNumber(2);
        serial()->setBaudRate(4800);
        gpib()->setPrimaryAddress(7);
        // Also empties both connection fields, so RestoreSetting has no connection step to take.
        record() = OperationSettings{};
        record().iComPort = std::int16_t(port);
        record().iBaudRate = std::int16_t(baud);
        record().iGPIBAddr = std::int16_t(address);
        RestoreSetting(*ctx_);
        QTEST(serial()->portNumber(), "expectPort");
        QTEST(serial()->baudRate(), "expectBaud");
        QTEST(gpib()->primaryAddress(), "expectAddress");
    }

    void intervalOnlyWhenANonZeroNumber_data()
    {
        QTest::addColumn<QString>("interval");
        QTest::addColumn<QString>("shown");
        QTest::newRow("5.0") << "5.0"
                             << "5.0";
        QTest::newRow("0 ignored") << "0"
                                   << "7";
        QTest::newRow("abc ignored") << "abc"
                                     << "7";
        QTest::newRow("empty ignored") << ""
                                       << "7";
        // The leading 10 is enough to count as a number, and the field then receives the whole
        // text, unit included.
        QTest::newRow("leading number") << "10 s"
                                        << "10 s";
    }
    void intervalOnlyWhenANonZeroNumber()
    {
        QFETCH(QString, interval);
        build();
        // The value that must remain when the interval is ignored.
        table_->txtTimerSample->setText(QStringLiteral("7"));
        record().sInterval = interval;
        RestoreSetting(*ctx_);
        QTEST(table_->txtTimerSample->text(), "shown");
    }

    // The ranges come back into the range fields, and each group shows the option of its range
    // selected, the one the meter will measure in.
    void rangesComeBackFromTheRecord_data()
    {
        QTest::addColumn<QList<int>>("stored");   // volt, current, ohm, capacity
        QTest::addColumn<QList<int>>("selected"); // option index per group, -1 for none
        // 50000 is held as -15536 in the 16-bit record. It has to come back as 50000 to select
        // capacity option 5.
        QTest::newRow("fixed and auto")
            << QList<int>{50, 0, 20000, OperationSettings::storedRange(50000)} << QList<int>{2, 6, 6, 5};
        // The auto option has no common place: it is index 5 for voltage, 6 for current and 0 for
        // ohm and capacity.
        QTest::newRow("auto everywhere") << QList<int>{0, 0, 0, 0} << QList<int>{5, 6, 0, 0};
        // No voltage option stands for 7, so the group must end with none selected, even though
        // option 0 was clicked before the restore.
        QTest::newRow("a range no option holds") << QList<int>{7, 2000, 5, 5} << QList<int>{-1, 4, 2, 1};
    }
    void rangesComeBackFromTheRecord()
    {
        QFETCH(QList<int>, stored);
        QFETCH(QList<int>, selected);
        build();
        record().iRangeVolt = std::int16_t(stored[0]);
        record().iRangeCurr = std::int16_t(stored[1]);
        record().iRangeOhm = std::int16_t(stored[2]);
        record().iRangeCap = std::int16_t(stored[3]);
        // Not zero, so a stored 0 has to overwrite it; in the first two rows the field must end at
        // 0.
        panel_->dRangeCurr = 500;
        // A choice made before the restore is not left showing.
        panel_->OptVolSetting[0]->click();
        RestoreSetting(*ctx_);
        QCOMPARE(panel_->dRangeVolt, OperationSettings::rangeFromStored(std::int16_t(stored[0])));
        QCOMPARE(panel_->dRangeCurr, OperationSettings::rangeFromStored(std::int16_t(stored[1])));
        QCOMPARE(panel_->dRangeOhm, OperationSettings::rangeFromStored(std::int16_t(stored[2])));
        QCOMPARE(panel_->dRangeCap, OperationSettings::rangeFromStored(std::int16_t(stored[3])));
        const auto checkedIndex = [](std::span<QRadioButton* const> options) {
            for (std::size_t i = 0; i < options.size(); ++i) {
                if (options[i]->isChecked())
                    return int(i);
            }
            // Tells a group with nothing selected from one that shows its first option.
            return -1;
        };
        QCOMPARE(checkedIndex(panel_->OptVolSetting), selected[0]);
        QCOMPARE(checkedIndex(panel_->OptCurSetting), selected[1]);
        QCOMPARE(checkedIndex(panel_->optkOhm), selected[2]);
        QCOMPARE(checkedIndex(panel_->optCapacity), selected[3]);
    }

    void connectionIndicator_data()
    {
        QTest::addColumn<int>("gpibInterface");
        QTest::addColumn<QString>("useSerial");
        QTest::addColumn<QString>("useGpib");
        QTest::addColumn<bool>("demo");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("conn");
        const int virt = int(IoConfig::GpibInterface::Virtual);
        const int tcp = int(IoConfig::GpibInterface::PrologixTcp);
        QTest::newRow("virtual meter over GPIB") << virt << "0"
                                                 << "1" << false << "GPIB"
                                                 << "LIVE";
        QTest::newRow("serial device missing") << virt << "1"
                                               << "0" << false << "RS232"
                                               << "DEAD";
        QTest::newRow("GPIB controller absent") << tcp << ""
                                                << "1" << false << "GPIB"
                                                << "DEAD";
        // The record asks for RS232 on a missing device, which alone would be DEAD as in the
        // second row. With demo set the method becomes GPIB and the virtual meter answers.
        QTest::newRow("demo ignores the serial choice") << virt << "1"
                                                        << "0" << true << "GPIB"
                                                        << "LIVE";
        QTest::newRow("no method chosen") << virt << ""
                                          << "" << false << ""
                                          << "DEAD";
    }
    void connectionIndicator()
    {
        QFETCH(int, gpibInterface);
        QFETCH(QString, useSerial);
        QFETCH(QString, useGpib);
        QFETCH(bool, demo);
        build(IoConfig::GpibInterface(gpibInterface));
        // Set after build(), so it acts on the RestoreSetting below and not on what build()
        // already did.
        ctx_->demo = demo;
        record().sUseSerial = useSerial;
        record().sUseGPIB = useGpib;
        RestoreSetting(*ctx_);
        QTEST(ctx_->Meter.connectMethod(), "method");
        QTEST(state_->txtConn->text(), "conn");
        const bool live = state_->txtConn->text() == QLatin1String("LIVE");
        // The meter's own status has to agree with the indicator in both directions.
        QCOMPARE(ctx_->Meter.SESR_PON(), live);
        // The function field is filled only with a live link; a dead one must leave it empty.
        if (live)
            QVERIFY(!state_->txtFunction->text().isEmpty());
        else
            QCOMPARE(state_->txtFunction->text(), QString());
    }

    void gatherRoundsHalfToEvenAndCutsTheFunction()
    {
        build();
        panel_->dRangeVolt = 0.5;
        panel_->dRangeCurr = 2.5;
        panel_->dRangeOhm = 5000;
        panel_->dRangeCap = 50000;
        // GatherOperation takes the function from the state window and the ranges from the panel.
        // The thirteen characters are cut to ten on the way into the record.
        state_->txtFunction->setText(QStringLiteral("AC+DC Voltage"));
        GatherOperation(*ctx_);
        QCOMPARE(record().iRangeVolt, std::int16_t(0));
        QCOMPARE(record().iRangeCurr, std::int16_t(2));
        QCOMPARE(record().iRangeOhm, std::int16_t(5000));
        // Compared through rangeFromStored because the raw field holds -15536.
        QCOMPARE(OperationSettings::rangeFromStored(record().iRangeCap), 50000.0);
        QCOMPARE(record().sLastFunction.value(), QStringLiteral("AC+DC Volt"));
    }

    void saveThenLoad()
    {
        build();
        // Rounds to 0 when saved, so it comes back as auto and not as 0.5.
        panel_->dRangeVolt = 0.5;
        panel_->dRangeOhm = 500;
        // Goes straight into the record, while the ranges reach it from the panel during
        // SaveOperation.
        record().sInterval = QStringLiteral("2.0");
        QCOMPARE(SaveOperation(*ctx_), QString());
        QCOMPARE(QFile(ctx_->operationFile()).size(), 1704);

        // The windows and the record are changed after saving, so the values checked below can
        // only come from the file.
        panel_->dRangeVolt = 5;
        panel_->dRangeOhm = 0;
        record() = OperationSettings{};
        LoadOperation(*ctx_);
        QCOMPARE(panel_->dRangeVolt, 0.0);
        QCOMPARE(panel_->dRangeOhm, 500.0);
        QCOMPARE(table_->txtTimerSample->text(), QStringLiteral("2.0"));
    }

    // The panel's load step with a record that connects over serial twice, on a port whose meter
    // is off: one connection attempt, so start-up waits out one time-out, not four.
    void startUpAsksASilentMeterOnce()
    {
        // The master end of a pseudo-terminal plays the meter that is switched off: it takes what
        // is sent and never answers. O_NONBLOCK lets the read loop below end when the data runs
        // out, and O_NOCTTY keeps it from becoming the controlling terminal.
        const int silent = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(silent >= 0);
        // The slave end can be opened by its path only after both calls.
        QVERIFY(::grantpt(silent) == 0 && ::unlockpt(silent) == 0);
        OperationSettings stored;
        stored.iComPort = 1;
        stored.sUseSerial = QStringLiteral("1");
        stored.sUseGPIB = QStringLiteral("0");
        // Must be written before build(), which already loads it.
        QVERIFY(OperationFile::write(dir_->filePath(QStringLiteral("QTV-5170.Log")), stored));
        build(IoConfig::GpibInterface::Virtual, QString::fromLocal8Bit(::ptsname(silent)));
        QCOMPARE(ctx_->Meter.connectMethod(), QStringLiteral("RS232"));
        QCOMPARE(state_->txtConn->text(), QStringLiteral("DEAD"));
        QByteArray heard;
        char chunk[256];
        for (ssize_t n; (n = ::read(silent, chunk, sizeof chunk)) > 0;)
            heard.append(chunk, n);
        // The query stays in the terminal's buffer for each attempt made, so its count is the
        // number of attempts. The record asks for RS232 twice, but only one may be heard.
        QCOMPARE(heard.count("*SRE?"), 1);
        ::close(silent);
    }

    void loadWithoutAFileAppliesNothing()
    {
        build();
        QVERIFY(!QFile::exists(ctx_->operationFile()));
        // Set after build(), so a load that applied default settings would turn it back to 0.
        panel_->dRangeOhm = 500;
        LoadOperation(*ctx_);
        QCOMPARE(panel_->dRangeOhm, 500.0);
    }

    void demoSavesNothing()
    {
        build();
        ctx_->demo = true;
        // Skipping the save counts as success: the error text is empty although no file appears.
        QCOMPARE(SaveOperation(*ctx_), QString());
        QVERIFY(!QFile::exists(ctx_->operationFile()));
    }

    void failedSaveIsReportedNotFatal()
    {
        build();
        // The folder does not exist, so the file cannot be created. It is changed after build()
        // because the database is opened from the real folder.
        ctx_->appFolder = dir_->filePath(QStringLiteral("gone"));
        // Keeps the expected warning out of the log, and also fails the test if the warning never
        // comes.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("Cannot save the operation settings")));
        const QString error = SaveOperation(*ctx_);
        QVERIFY(error.contains(ctx_->operationFile()));
    }

    // Whatever a file holds, loading it neither crashes nor refuses.
    void hostileFilesLoad_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        // Port 9 and half a baud rate. The explicit length is needed because the bytes contain a
        // zero.
        QTest::newRow("three bytes") << QByteArray("\x09\x00\xD2", 3);
        // The 16-bit numbers read as -1, and the texts are not valid UTF-8.
        QTest::newRow("all 0xFF") << QByteArray(1704, char(0xFF));
        QTest::newRow("all zero, long") << QByteArray(5000, '\0');
        QByteArray odd(1704, '\0');
        odd[0] = 9;          // port 9
        odd[2] = char(0xD2); // baud 1234
        odd[3] = 0x04;
        odd.replace(6, 3, "1e9");        // a huge interval
        // The two bytes form one é, split between sUseSerial at 839 and sUseGPIB at 840.
        odd.replace(839, 2, "\xC3\xA9"); // half a character in each one-byte field
        // Three whole characters of three bytes, then the first byte of a fourth.
        odd.replace(841, 10, "\xE9\x9B\xBB\xE5\xA3\x93\xE9\x9B\xBB\xE5"); // cut inside a character
        QTest::newRow("odd values") << odd;
    }
    void hostileFilesLoad()
    {
        QFETCH(QByteArray, bytes);
        build();
        // Written after build(), so the LoadOperation below is the call that meets these bytes.
        QFile file(ctx_->operationFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        LoadOperation(*ctx_);
        // Either state will do, since the bytes decide the connection. What counts is that the
        // load runs to its end and leaves a valid indicator.
        QVERIFY(state_->txtConn->text() == QLatin1String("LIVE") ||
                state_->txtConn->text() == QLatin1String("DEAD"));
    }
};

// The windows are widgets, so this test needs a full QApplication.
QTEST_MAIN(tst_OperationRoutines)
#include "tst_OperationRoutines.moc"
