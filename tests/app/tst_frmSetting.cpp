/*
 * Works the settings dialog as a user would, through its boxes and keys, and compares what then
 * changed in the settings record, the GPIB and serial objects, the sample table and the ini file.
 * Before every test and data row init() builds a new context with a virtual GPIB meter, an open
 * database in a new temporary folder, and message boxes and file choosers that the fixture
 * answers; cleanup() takes it apart again. The dialog comes from open() and fills itself from the
 * context as it stands, so a test prepares the record first. Pressing OK is what stores, while
 * Connect Test changes the live connection and must leave the record alone.
 */
#include "app/Dialog.h"
#include "app/MqttSettingsBox.h"
#include "app/RecordsSettingsBox.h"
#include "app/frmSetting.h"
#include "app/wiring/WindowLinks.h"
#include "coreui/AppContext.h"
#include "instrument/transport/GpibIo.h"
#include "instrument/transport/SerialIo.h"
#include "panel/PanelLinks.h"
#include "panel/frmState.h"
#include "records/RecordsLinks.h"
#include "records/data/Database.h"
#include "records/frmDataTable.h"
#include "support/CapturedBoxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <memory>
#include <stdlib.h>
#include <unistd.h>

// The settings dialog against a record, the driver on the virtual meter and the sample table.
class tst_frmSetting : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // The transports and the table below are built on this context, so it is declared before them
    // and, members being destroyed in reverse order, outlives them even without cleanup().
    std::unique_ptr<AppContext> ctx_;
    std::unique_ptr<GpibIo> gpib_;
    std::unique_ptr<SerialIo> serial_;
    std::unique_ptr<frmDataTable> table_;
    CapturedBoxes boxes_;
    // A second name for the texts collected by boxes_, which must therefore be declared first.
    // init() clears them, so a size of 1 means one box shown by this test.
    QStringList& messages_ = boxes_.texts;
    // What the replaced file chooser returns; empty stands for a cancelled choice.
    QString chosenFile_;

    // The caller owns the dialog, and as a local it is gone before cleanup() drops the context it
    // refers to. It is shown but not activated; tests that depend on the keyboard focus do that
    // themselves.
    std::unique_ptr<frmSetting> open()
    {
        auto dialog = std::make_unique<frmSetting>(*ctx_);
        dialog->show();
        return dialog;
    }

    // Puts the keyboard focus into a box, types, and moves it on as a user leaving the box would.
    static void typeAndLeave(frmSetting& dialog, QComboBox* box, const QString& text)
    {
        // A widget has the keyboard focus only in the active window, so without this wait the
        // focus checks below could fail for reasons that have nothing to do with the dialog.
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        box->setFocus();
        // In an editable combo box the focus may be reported by the box or by the line edit inside
        // it; either will do.
        QTRY_VERIFY(box->hasFocus() || box->lineEdit()->hasFocus());
        // With the old text selected, the first key replaces it instead of adding to it.
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), text);
        // Moving the focus to another widget makes the box lose it, and that is when the typed
        // text is validated. The caller may read the box only after this has happened.
        dialog.txtHeader->setFocus();
        QTRY_VERIFY(dialog.txtHeader->hasFocus());
    }

private Q_SLOTS:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        ctx_ = std::make_unique<AppContext>();
        ctx_->appFolder = dir_->path();
        ctx_->io.gpibInterface = IoConfig::GpibInterface::Virtual;
        // Short, so that a test whose meter stays silent does not hold up the run.
        ctx_->io.timeoutMs = 200;
        gpib_ = std::make_unique<GpibIo>(ctx_->io);
        serial_ = std::make_unique<SerialIo>(ctx_->io);
        // The driver gets plain pointers; the fixture keeps ownership and clears them in cleanup()
        // before the transports are deleted.
        ctx_->Meter.CWGPIB1 = gpib_.get();
        ctx_->Meter.CWSerial1 = serial_.get();
        QCOMPARE(Database::open(*ctx_), QString());
        table_ = std::make_unique<frmDataTable>(*ctx_, makeRecordsLinks(*ctx_));
        ctx_->dataTable = table_.get();
        boxes_.clear();
        chosenFile_.clear();
        // Boxes are answered with OK in place of a user, so a modal one cannot stop the run.
        boxes_.otherwise = QMessageBox::Ok;
        boxes_.attach(ctx_->messageBoxes);
        // The member is read when the chooser is called, not here, so a test may set chosenFile_
        // after it has opened the dialog.
        ctx_->fileDialogs.choose = [this](QWidget*, FileDialogs::Mode, const QString&, const QString&,
                                          const QString&, const QString&) { return chosenFile_; };
    }

    void cleanup()
    {
        // Taken apart from the users down to what they use: the pointers in the context are
        // cleared before their objects go, the table goes before its database is closed, and the
        // context stays until its connection name has been read.
        ctx_->dataTable = nullptr;
        table_.reset();
        ctx_->Meter.CWGPIB1 = nullptr;
        ctx_->Meter.CWSerial1 = nullptr;
        gpib_.reset();
        serial_.reset();
        Database::close(ctx_->dbConnection);
        ctx_.reset();
        dir_.reset();
    }

    // One typed text goes through both validators. The interval is held between 1.0 and 600.0, so
    // 0.2 gives 1.0 and 900 gives 600.0. The run time shows no such upper limit, and a text
    // without a usable number, or with a negative one, becomes "Continuous".
    void validations_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("interval");
        QTest::addColumn<QString>("runTime");
        QTest::newRow("0.2") << "0.2"
                             << "1.0"
                             << "0.2";
        QTest::newRow("900") << "900"
                             << "600.0"
                             << "900.0";
        QTest::newRow("60") << "60"
                            << "60.0"
                            << "60.0";
        QTest::newRow("5") << "5"
                           << "5.0"
                           << "5.0";
        // 1.5 lies inside the interval's limits and still comes back as 1.0, while the run time
        // keeps it as 1.5.
        QTest::newRow("1.5 below 2") << "1.5"
                                     << "1.0"
                                     << "1.5";
        QTest::newRow("abc") << "abc"
                             << "1.0"
                             << "Continuous";
        QTest::newRow("Continuous") << "Continuous"
                                    << "1.0"
                                    << "Continuous";
        QTest::newRow("negative") << "-3"
                                  << "1.0"
                                  << "Continuous";
        // The number at the start counts and the rest is dropped, so "10 min" is 10.0 for both.
        QTest::newRow("leading number") << "10 min"
                                        << "10.0"
                                        << "10.0";
        // A text such as "1,440.0" could not be read back as a plain number, so no thousands
        // separator may appear.
        QTest::newRow("no grouping") << "1440"
                                     << "600.0"
                                     << "1440.0";
        QTest::newRow("large") << "20000"
                               << "600.0"
                               << "20000.0";
        // The value is beyond the range of a double; it must be treated like any other negative
        // number and not end up at the upper limit.
        QTest::newRow("negative overflow") << "-1e999"
                                           << "1.0"
                                           << "Continuous";
    }
    void validations()
    {
        QFETCH(QString, typed);
        // QTEST fetches the expected value from the named column itself, so no QFETCH is needed
        // for it.
        QTEST(frmSetting::validInterval(typed), "interval");
        QTEST(frmSetting::validRunTime(typed), "runTime");
    }

    void leavingTheBoxesValidates()
    {
        // The same rules as in validations(), this time through the real boxes, to show that
        // leaving one runs the validator that belongs to it: 900 is cut to 600.0 in one, "abc"
        // becomes "Continuous" in the other.
        auto dialog = open();
        typeAndLeave(*dialog, dialog->cboInterval, QStringLiteral("900"));
        QCOMPARE(dialog->cboInterval->currentText(), QStringLiteral("600.0"));
        typeAndLeave(*dialog, dialog->cboTime, QStringLiteral("abc"));
        QCOMPARE(dialog->cboTime->currentText(), QStringLiteral("Continuous"));
    }

    // No inline completion from the lists: "3" stays 3 s, not the offered "30.0", and a run time
    // of "0" is validated as typed, not completed to "0.5".
    void typedIsWhatIsValidated_data()
    {
        QTest::addColumn<bool>("interval");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("interval 3") << true << "3"
                                    << "3.0";
        QTest::newRow("interval 6") << true << "6"
                                    << "6.0";
        // The positive counterpart of the overflow row in validations_data(): too large for a
        // double, so it ends at the upper limit.
        QTest::newRow("interval 1e999") << true << "1e999"
                                        << "600.0";
        QTest::newRow("run time 0") << false << "0"
                                    << "Continuous";
        QTest::newRow("run time 6") << false << "6"
                                    << "6.0";
    }
    void typedIsWhatIsValidated()
    {
        QFETCH(bool, interval);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        auto dialog = open();
        QComboBox* box = interval ? dialog->cboInterval : dialog->cboTime;
        typeAndLeave(*dialog, box, typed);
        QCOMPARE(box->currentText(), shown);
    }

    // Every entry of both lists survives leaving its box as the value it offers.
    void listEntriesWorkAsOffered()
    {
        auto dialog = open();
        for (QComboBox* box : {dialog->cboInterval, dialog->cboTime}) {
            // With an empty list the loop below would check nothing and still pass.
            QVERIFY(box->count() > 0);
            for (int i = 0; i < box->count(); ++i) {
                const QString entry = box->itemText(i);
                const QString kept = box == dialog->cboTime ? frmSetting::validRunTime(entry)
                                                            : frmSetting::validInterval(entry);
                // "Continuous" is compared as text, the other entries as numbers, because
                // validation may change how a number is written: the offered "1440" comes back as
                // "1440.0".
                if (entry == u"Continuous")
                    QCOMPARE(kept, entry);
                else
                    QCOMPARE(kept.toDouble(), entry.toDouble());
            }
        }
    }

    // The list's longest run time, then "OK" straight from the box: 1440 minutes are stored.
    void runTimeFromTheListIsStoredOnOk()
    {
        auto dialog = open();
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        // If the entry were gone from the list, findText() would give -1 and nothing would be
        // selected, so the comparison at the end would fail.
        dialog->cboTime->setCurrentIndex(dialog->cboTime->findText(QStringLiteral("1440")));
        dialog->cboTime->setFocus();
        QTRY_VERIFY(dialog->cboTime->hasFocus() || dialog->cboTime->lineEdit()->hasFocus());
        // click() does not move the focus, so the box has not been left at this point; the stored
        // "1440.0" must not depend on that.
        dialog->OKButton->click();
        QCOMPARE(ctx_->operationSettings.sRunTime.value(), QStringLiteral("1440.0"));
    }

    // A stored address shows whole, an invalid one as invalid, and "OK" applies only a valid one:
    // the dialog takes what the GPIB object takes, 0 to 30.
    void storedAddressShownAsItIs_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("valid");
        // The rows sit on both sides of the limits: 0 and 30 are the outermost valid addresses, -1
        // and 31 the first ones outside.
        QTest::newRow("0") << 0 << true;
        QTest::newRow("30") << 30 << true;
        QTest::newRow("31, the bus's untalk") << 31 << false;
        QTest::newRow("100") << 100 << false;
        QTest::newRow("negative") << -1 << false;
    }
    void storedAddressShownAsItIs()
    {
        QFETCH(int, stored);
        QFETCH(bool, valid);
        ctx_->operationSettings.iGPIBAddr = std::int16_t(stored);
        // 4 is in none of the rows, so finding it again after OK proves that the connection was
        // not touched.
        gpib_->setPrimaryAddress(4);
        auto dialog = open();
        QCOMPARE(dialog->txtGPIBAddr->text(), QString::number(stored));
        QCOMPARE(dialog->txtGPIBAddr->hasAcceptableInput(), valid);
        QCOMPARE(dialog->txtGPIBAddr->toolTip().isEmpty(), valid);
        // The pink background, like the tool tip, must be there exactly when the address is
        // invalid.
        QCOMPARE(dialog->txtGPIBAddr->palette().color(QPalette::Base) == QColor(0xFF, 0xC0, 0xC0), !valid);
        dialog->OKButton->click();
        // The record keeps its number in both cases; only the connection differs. A stored 31
        // stays 31 in the record while the GPIB object stays at 4, and a stored 30 reaches both.
        QCOMPARE(ctx_->operationSettings.iGPIBAddr, std::int16_t(stored));
        QCOMPARE(gpib_->primaryAddress(), valid ? stored : 4);
        // What the dialog applies, the connection takes.
        if (valid)
            QVERIFY(gpib_->configure().ok());
    }

    void openingWithAnEmptyRecordAndOk()
    {
        auto dialog = open();
        // An index of -1 means that nothing is selected: a record without a port or baud rate must
        // not appear as the first entry of the list.
        QCOMPARE(dialog->cboComPort->currentIndex(), -1);
        QCOMPARE(dialog->cboBuadRate->currentIndex(), -1);
        QCOMPARE(dialog->txtGPIBAddr->text(), QStringLiteral("0"));
        QVERIFY(!dialog->Option1->isChecked());
        QVERIFY(!dialog->Option2->isChecked());
        QVERIFY(!dialog->chkTransmit->isChecked());
        // isHidden() asks for the group's own state; isVisible() would also be false merely
        // because a parent is not on screen.
        QVERIFY(dialog->fraColor->isHidden());
        dialog->OKButton->click();
        const OperationSettings& s = ctx_->operationSettings;
        // With neither option chosen, both flags are stored as "0", and the missing port selection
        // leaves the port at 0.
        QCOMPARE(s.sUseSerial.value(), QStringLiteral("0"));
        QCOMPARE(s.sUseGPIB.value(), QStringLiteral("0"));
        QCOMPARE(s.iComPort, std::int16_t(0));
        QCOMPARE(s.iGPIBAddr, std::int16_t(0));
    }

    void openingShowsTheRecord_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("baud");
        QTest::addColumn<QString>("useSerial");
        QTest::addColumn<QString>("portShown");
        QTest::addColumn<QString>("baudShown");
        QTest::addColumn<bool>("option1");
        QTest::addColumn<bool>("option2");
        QTest::newRow("RS-232, port 3, 2400") << 3 << 2400 << "1"
                                              << "3"
                                              << "2400" << true << false;
        QTest::newRow("GPIB, port 4, 1200") << 4 << 1200 << "0"
                                            << "4"
                                            << "1200" << false << true;
        // Neither number is in its list, so both boxes stay empty instead of showing a
        // neighbouring entry.
        QTest::newRow("port 9, baud 1234") << 9 << 1234 << "1"
                                           << ""
                                           << "" << true << false;
    }
    void openingShowsTheRecord()
    {
        QFETCH(int, port);
        QFETCH(int, baud);
        QFETCH(QString, useSerial);
        OperationSettings& s = ctx_->operationSettings;
        s.iComPort = std::int16_t(port);
        s.iBaudRate = std::int16_t(baud);
        s.iGPIBAddr = 22;
        s.sUseSerial = useSerial;
        s.sInterval = QStringLiteral("5.0");
        s.sRunTime = QStringLiteral("Continuous");
        s.sReportHeader = QStringLiteral("  Line 3 ");
        s.sShutterDir = QStringLiteral("/data/shots");
        s.lGridColor = 0x58ACA8;
        auto dialog = open();
        QTEST(dialog->cboComPort->currentText(), "portShown");
        QTEST(dialog->cboBuadRate->currentText(), "baudShown");
        QTEST(dialog->Option1->isChecked(), "option1");
        QTEST(dialog->Option2->isChecked(), "option2");
        QCOMPARE(dialog->txtGPIBAddr->text(), QStringLiteral("22"));
        QCOMPARE(dialog->cboInterval->currentText(), QStringLiteral("5.0"));
        QCOMPARE(dialog->cboTime->currentText(), QStringLiteral("Continuous"));
        QCOMPARE(dialog->txtHeader->text(), QStringLiteral("Line 3"));
        QCOMPARE(dialog->txtShutterDir->text(), QStringLiteral("/data/shots"));
        QCOMPARE(dialog->color(4), 0x58ACA8);
        // The record holds a colour with red in the lowest byte and blue in the highest, so
        // 0x58ACA8 is red A8, green AC and blue 58, the reverse of the order QColor takes.
        QCOMPARE(dialog->txtColor[4]->palette().color(QPalette::Base), QColor(0xA8, 0xAC, 0x58));
    }

    void okStoresAndConnects_data()
    {
        QTest::addColumn<bool>("running");
        QTest::newRow("idle: connects") << false;
        QTest::newRow("during a run: stores only") << true;
    }
    void okStoresAndConnects()
    {
        QFETCH(bool, running);
        ctx_->bRunning = running;
        // The start values (address 4, port 1, RS232) all differ from what is entered below (9, 2,
        // GPIB), so the end shows clearly whether OK reached the connection.
        gpib_->setPrimaryAddress(4);
        serial_->setPortNumber(1);
        ctx_->Meter.setConnectMethod(QStringLiteral("RS232"));
        table_->txtTimerSample->setText(QStringLiteral("1"));
        auto dialog = open();
        dialog->Option2->setChecked(true);
        // The indexes count from 0: the second entry is port 2, and the first baud rate is 9600,
        // as the checks below show.
        dialog->cboComPort->setCurrentIndex(1);
        dialog->cboBuadRate->setCurrentIndex(0);
        dialog->txtGPIBAddr->setText(QStringLiteral("9"));
        dialog->cboInterval->setEditText(QStringLiteral("10.0"));
        dialog->cboTime->setEditText(QStringLiteral("2.0"));
        // OK asks for closing with a signal. The spy expects it exactly once, during a run as
        // well.
        QSignalSpy closing(dialog.get(), &frmSetting::closeRequested);
        dialog->OKButton->click();
        QCOMPARE(closing.size(), 1);

        const OperationSettings& s = ctx_->operationSettings;
        QCOMPARE(s.iComPort, std::int16_t(2));
        QCOMPARE(s.iBaudRate, std::int16_t(9600));
        QCOMPARE(s.iGPIBAddr, std::int16_t(9));
        QCOMPARE(s.sUseSerial.value(), QStringLiteral("0"));
        QCOMPARE(s.sUseGPIB.value(), QStringLiteral("1"));
        QCOMPARE(s.sInterval.value(), QStringLiteral("10.0"));
        QCOMPARE(s.sRunTime.value(), QStringLiteral("2.0"));
        // The sample table takes the new interval in both rows; a run in progress holds back only
        // the connection settings.
        QCOMPARE(table_->txtTimerSample->text(), QStringLiteral("10.0"));
        // Changing the address, port or method during a run would pull the connection away from
        // it, so all three must keep their start values then.
        QCOMPARE(gpib_->primaryAddress(), running ? 4 : 9);
        QCOMPARE(serial_->portNumber(), running ? 1 : 2);
        QCOMPARE(ctx_->Meter.connectMethod(), running ? QStringLiteral("RS232") : QStringLiteral("GPIB"));
    }

    void okKeepsStoredValuesForBadTexts()
    {
        ctx_->operationSettings.iComPort = 3;
        ctx_->operationSettings.iBaudRate = 2400;
        ctx_->operationSettings.iGPIBAddr = 12;
        auto dialog = open();
        // No port selected and 45, which is above the highest address of 30: OK must pass over
        // both and keep the 3 and 12 set above, not write 0 or a cut-off number.
        dialog->cboComPort->setCurrentIndex(-1);
        dialog->txtGPIBAddr->setText(QStringLiteral("45"));
        dialog->OKButton->click();
        QCOMPARE(ctx_->operationSettings.iComPort, std::int16_t(3));
        QCOMPARE(ctx_->operationSettings.iBaudRate, std::int16_t(2400));
        QCOMPARE(ctx_->operationSettings.iGPIBAddr, std::int16_t(12));
    }

    void defaultSetsColoursAndFolderOnly()
    {
        auto dialog = open();
        dialog->cmdDefault->click();
        // The position is the index that color() takes; the checks after OK tie index 0 to the
        // trace colour and index 4 to the grid colour.
        const std::array<std::int32_t, 7> expected{0x00FF00, 0xA800A8, 0x0000FF, 0, 0x58ACA8, 0xFFFF00, 0};
        for (int i = 0; i < 7; ++i)
            QCOMPARE(dialog->color(i), expected[std::size_t(i)]);
        QCOMPARE(QDir::fromNativeSeparators(dialog->txtShutterDir->text()), dir_->path() + "/Working");
        // Default fills in the dialog and nothing else. Until OK is pressed the record still has
        // no trace colour and no folder.
        QCOMPARE(ctx_->operationSettings.lTraceColor, 0);
        QCOMPARE(ctx_->operationSettings.sShutterDir.value(), QString());
        dialog->OKButton->click();
        QCOMPARE(ctx_->operationSettings.lTraceColor, 0x00FF00);
        QCOMPARE(ctx_->operationSettings.lGridColor, 0x58ACA8);
    }

    void connectTest_data()
    {
        QTest::addColumn<bool>("meterPresent");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("addressAfter");
        QTest::addColumn<bool>("answered");
        QTest::newRow("virtual meter at 9") << true << "9" << 9 << true;
        // An address out of range: only the method is set and the meter asked.
        QTest::newRow("address 45") << true << "45" << 4 << true;
        QTest::newRow("address 31") << true << "31" << 4 << true;
        QTest::newRow("address 30") << true << "30" << 30 << true;
        // The address is set before the connection is tried, so it is 9 afterwards even though the
        // attempt fails.
        QTest::newRow("no controller") << false << "9" << 9 << false;
    }
    void connectTest()
    {
        QFETCH(bool, meterPresent);
        QFETCH(QString, address);
        if (!meterPresent) {
            // Borrows a free local port from the system. The server closes at the end of this
            // block, so nothing listens there when the dialog tries to connect.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            ctx_->io.gpibInterface = IoConfig::GpibInterface::PrologixTcp;
            ctx_->io.prologixPort = probe.serverPort();
        }
        gpib_->setPrimaryAddress(4);
        auto dialog = open();
        dialog->Option2->setChecked(true);
        dialog->txtGPIBAddr->setText(address);
        // A copy, not a reference: it has to keep the values from before the click for the
        // comparison at the end.
        const OperationSettings before = ctx_->operationSettings;
        dialog->cmdTestConnect->click();
        QTEST(gpib_->primaryAddress(), "addressAfter");
        // One box whether the meter answers or not; its text tells the two cases apart.
        QCOMPARE(messages_.size(), 1);
        QFETCH(bool, answered);
        // A failed configure jumps straight to the error message: no connection step.
        QCOMPARE(ctx_->Meter.connectMethod(), answered ? QStringLiteral("GPIB") : QString());
        if (answered)
            QVERIFY2(!messages_.at(0).startsWith(QLatin1String("Connection Error!")),
                     qPrintable(messages_.at(0)));
        else
            QVERIFY2(messages_.at(0).startsWith(QLatin1String("Connection Error!")),
                     qPrintable(messages_.at(0)));
        // The test changes the live connection, not the record.
        QCOMPARE(ctx_->operationSettings.iGPIBAddr, before.iGPIBAddr);
        QCOMPARE(ctx_->operationSettings.sUseGPIB.value(), before.sUseGPIB.value());
    }

    // A good test, then one whose connection opens but whose meter never answers: the second must
    // not show the first one's identity. Each test and "OK" show LIVE or DEAD at once.
    void connectTestReportsOnlyItsOwnAnswer()
    {
        // The test holds the controlling end of a pseudo-terminal and writes nothing to it, so the
        // other end opens like a serial port but gives no answer. O_NOCTTY keeps it from becoming
        // the process's controlling terminal.
        const int silent = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(silent >= 0);
        // The other end cannot be opened until access has been granted and the lock removed.
        QVERIFY(::grantpt(silent) == 0 && ::unlockpt(silent) == 0);
        // Entry 0 of the table is serial port 1, the number chosen in the dialog further down.
        ctx_->io.serialPorts[0] = QString::fromLocal8Bit(::ptsname(silent));
        frmState state(*ctx_, makePanelLinks(*ctx_));
        // The status window registers here so that the dialog's results reach it. It is a local,
        // so the pointer is cleared before the test ends.
        ctx_->state = &state;
        auto dialog = open();

        dialog->Option2->setChecked(true);
        dialog->txtGPIBAddr->setText(QStringLiteral("9"));
        dialog->cmdTestConnect->click();
        QCOMPARE(messages_.size(), 1);
        QVERIFY2(messages_.at(0).startsWith(QLatin1String("ZR Tolvar,QTV-5170,")),
                 qPrintable(messages_.at(0)));
        QCOMPARE(state.txtConn->text(), QStringLiteral("LIVE"));

        // The same dialog is used again with no reset in between, since an answer left over from
        // the first test is what could wrongly appear here.
        dialog->Option1->setChecked(true);
        dialog->cboComPort->setEditText(QStringLiteral("1"));
        dialog->cmdTestConnect->click();
        QCOMPARE(messages_.size(), 2);
        // The fixed text, then the device tried and what to do.
        QVERIFY2(messages_.at(1).startsWith(QLatin1String("Connection Error!\n\nDevice: serial port 1 (")) &&
                     messages_.at(1).contains(ctx_->io.serialPorts[0]) &&
                     messages_.at(1).contains(QLatin1String("What to do: ")),
                 qPrintable(messages_.at(1)));
        QCOMPARE(state.txtConn->text(), QStringLiteral("DEAD"));

        // Back to the virtual meter: OK alone, without another Connect Test, must turn DEAD into
        // LIVE.
        dialog->Option2->setChecked(true);
        dialog->OKButton->click();
        QCOMPARE(state.txtConn->text(), QStringLiteral("LIVE"));
        ctx_->state = nullptr;
        ::close(silent);
    }

    // The keyboard alone accepts or leaves the dialog: Return stores and closes (a focused key takes
    // its own Return), Esc and Ctrl+F4 close without storing.
    void keysAcceptAndClose_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("stored");
        const int none = Qt::NoModifier;
        QTest::newRow("Return in a text box") << "header" << int(Qt::Key_Return) << none << true << true;
        // The Enter key of the number pad has a key code of its own and comes with the keypad
        // modifier, so it is tried separately from Return.
        QTest::newRow("Enter in a list box")
            << "interval" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << true;
        QTest::newRow("Return on the option") << "option" << int(Qt::Key_Return) << none << true << true;
        QTest::newRow("Return on Default") << "default" << int(Qt::Key_Return) << none << false << false;
        QTest::newRow("Esc") << "header" << int(Qt::Key_Escape) << none << true << false;
        QTest::newRow("Ctrl+F4") << "interval" << int(Qt::Key_F4) << int(Qt::ControlModifier) << true
                                 << false;
    }
    void keysAcceptAndClose()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        ctx_->operationSettings.sReportHeader = QStringLiteral("stored");
        // A marker for the Default key, which replaces the folder: if "/kept" is still there at
        // the end, that key was not pressed.
        ctx_->operationSettings.sShutterDir = QStringLiteral("/kept");
        auto dialog = open();
        QSignalSpy closing(dialog.get(), &frmSetting::closeRequested);
        dialog->txtHeader->setText(QStringLiteral("typed"));
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        // The casts give the branches one common pointer type, which the conditional operator
        // needs.
        QWidget* target = focus == u"header"     ? static_cast<QWidget*>(dialog->txtHeader)
                          : focus == u"interval" ? dialog->cboInterval->lineEdit()
                          : focus == u"option"   ? static_cast<QWidget*>(dialog->Option1)
                                                 : dialog->cmdDefault;
        // A widget on a page that is not in front cannot take the focus. The option is on page 0,
        // the other three targets on page 2.
        dialog->tabs->setCurrentWidget(dialog->tabs->widget(focus == u"option" ? 0 : 2));
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Closing is only requested by signal, so the dialog still exists and can be read below.
        QTEST(!closing.isEmpty(), "closed");
        QFETCH(bool, stored);
        QCOMPARE(ctx_->operationSettings.sReportHeader.value(),
                 stored ? QStringLiteral("typed") : QStringLiteral("stored"));
        // Return on "Default" pressed that key, and only it.
        QCOMPARE(dialog->txtShutterDir->text() != QStringLiteral("/kept"), focus == u"default");
    }

    // Connect Test tries the port table as typed in the dialog; the stored table stays until OK.
    void connectTestTriesTheTypedPorts()
    {
        // Two different paths, neither of which is created, so the attempt must fail and the path
        // named in the message tells which table was used.
        const QString stored = dir_->filePath(QStringLiteral("ttyStored"));
        const QString typed = dir_->filePath(QStringLiteral("ttyTyped"));
        ctx_->io.serialPorts[0] = stored;
        auto dialog = open();
        dialog->Option1->setChecked(true);
        dialog->cboComPort->setCurrentIndex(0);
        dialog->cboPortDevice[0]->setEditText(typed);
        dialog->cmdTestConnect->click();
        QCOMPARE(messages_.size(), 1);
        const QString& said = messages_.at(0);
        QVERIFY2(said.startsWith(QLatin1String("Connection Error! Error caused by [2] ")) &&
                     said.contains(typed) && !said.contains(stored) &&
                     said.contains(QLatin1String("What to do: ")),
                 qPrintable(said));
        QCOMPARE(ctx_->io.serialPorts[0], stored);
    }

    void logoLoad_data()
    {
        QTest::addColumn<QString>("file"); // relative to the temporary folder; "" = cancel
        QTest::addColumn<bool>("pictureShown");
        QTest::addColumn<bool>("nameShown");
        QTest::newRow("a BMP picture") << "logo.bmp" << true << true;
        // The file exists but cannot be read as an image: its name is shown and the picture stays
        // empty.
        QTest::newRow("not a picture") << "notes.jpg" << false << true;
        QTest::newRow("missing file") << "gone.gif" << false << false;
        QTest::newRow("cancelled") << "" << false << false;
    }
    void logoLoad()
    {
        QFETCH(QString, file);
        QFETCH(bool, pictureShown);
        QFETCH(bool, nameShown);
        QImage picture(8, 6, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(dir_->filePath(QStringLiteral("logo.bmp"))));
        QFile text(dir_->filePath(QStringLiteral("notes.jpg")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a picture");
        text.close();

        ctx_->operationSettings.sLogoFile = QStringLiteral("old.jpg");
        auto dialog = open();
        // Set after the dialog is open, which works because the chooser reads it at the click.
        chosenFile_ = file.isEmpty() ? QString() : dir_->filePath(file);
        dialog->cmdLoadLogo->click();
        // The choice goes into the record at once, without OK. A file that does not exist is
        // stored too, although neither its picture nor its name is shown; a cancelled choice keeps
        // the old name.
        QCOMPARE(ctx_->operationSettings.sLogoFile.value(),
                 file.isEmpty() ? QStringLiteral("old.jpg") : chosenFile_);
        QCOMPARE(!dialog->imgLOGO->pixmap().isNull(), pictureShown);
        QCOMPARE(dialog->txtFName->text(), nameShown ? chosenFile_ : QString());
    }

    void transmitBoxAndSpinner()
    {
        auto dialog = open();
        dialog->chkTransmit->click();
        QVERIFY(ctx_->bTransmitLog);
        // The first dialog is destroyed before the next one opens, which shows that the option
        // lives in the context and not in the box.
        dialog.reset();
        dialog = open();
        QVERIFY(!dialog->chkTransmit->isChecked()); // starts unticked, option still on
        QVERIFY(ctx_->bTransmitLog);
        // The box starts unticked although the option is on, so this click ticks it and changes
        // nothing; the next one unticks it and switches the option off.
        dialog->chkTransmit->click();
        QVERIFY(ctx_->bTransmitLog);
        dialog->chkTransmit->click();
        QVERIFY(!ctx_->bTransmitLog);

        dialog->UpDown1->setValue(7);
        QCOMPARE(dialog->txtGPIBAddr->text(), QStringLiteral("7"));
        // 40 is above the highest address, so the spinner stops at 30 and the text follows it.
        dialog->UpDown1->setValue(40);
        QCOMPARE(dialog->txtGPIBAddr->text(), QStringLiteral("30"));
    }

    void folderChooser()
    {
        Dialog chooser(*ctx_, dir_->path());
        QCOMPARE(chooser.windowTitle(), QStringLiteral("Open"));
        QCOMPARE(QDir::fromNativeSeparators(chooser.selectedFolder()), dir_->path());
        // A drive that cannot be read: "Open Error", and the lists stay as they were.
        const QString before = chooser.Drive1->currentText();
        {
            // Adding and selecting the entry would otherwise set off the change handler by signal.
            // With the signals blocked it runs once, by the direct call below, and one message is
            // the right count.
            const QSignalBlocker blocker(chooser.Drive1);
            chooser.Drive1->addItem(dir_->filePath(QStringLiteral("no-such-drive")));
            chooser.Drive1->setCurrentIndex(chooser.Drive1->count() - 1);
        }
        chooser.Drive1_Change();
        QCOMPARE(messages_.size(), 1);
        QVERIFY(messages_.at(0).endsWith(QLatin1Char(')')));
        // The failed choice is taken back, so the drive box and the folder again agree with each
        // other.
        QCOMPARE(chooser.Drive1->currentText(), before);
        QCOMPARE(QDir::fromNativeSeparators(chooser.selectedFolder()), dir_->path());
    }

    void portTableAndInterfaceGoToTheIni_data()
    {
        QTest::addColumn<bool>("demo");
        QTest::newRow("normal") << false;
        QTest::newRow("demo writes nothing") << true;
    }
    void portTableAndInterfaceGoToTheIni()
    {
        QFETCH(bool, demo);
        ctx_->demo = demo;
        auto dialog = open();
        dialog->cboPortDevice[0]->setEditText(QStringLiteral("/dev/ttyUSB7"));
        dialog->cboPortDevice[3]->setEditText(QStringLiteral("/dev/ttyACM0"));
        // The entry is looked up by the name IoConfig gives the interface, so the test does not
        // depend on the order of the list.
        dialog->cboGpibInterface->setCurrentIndex(dialog->cboGpibInterface->findText(
            IoConfig::interfaceName(IoConfig::GpibInterface::PrologixTcp)));
        dialog->txtGpibHost->setText(QStringLiteral("192.168.1.40"));
        dialog->spnGpibPort->setValue(1235);
        dialog->OKButton->click();
        const IoConfig stored = IoConfig::load(ctx_->iniFile());
        if (demo) {
            // Demo mode must not even create the file, and the settings in memory stay as they
            // were, with the virtual interface from init().
            QVERIFY(!QFile::exists(ctx_->iniFile()));
            QCOMPARE(ctx_->io.gpibInterface, IoConfig::GpibInterface::Virtual);
            return;
        }
        QCOMPARE(stored.serialPorts[0], QStringLiteral("/dev/ttyUSB7"));
        QCOMPARE(stored.serialPorts[3], QStringLiteral("/dev/ttyACM0"));
        QCOMPARE(stored.gpibInterface, IoConfig::GpibInterface::PrologixTcp);
        QCOMPARE(stored.prologixHost, QStringLiteral("192.168.1.40"));
        QCOMPARE(stored.prologixPort, 1235);
        // Opened again, the dialog shows what is stored.
        ctx_->io = stored;
        auto again = open();
        QCOMPARE(again->cboPortDevice[0]->currentText(), QStringLiteral("/dev/ttyUSB7"));
        QCOMPARE(again->txtGpibHost->text(), QStringLiteral("192.168.1.40"));
    }

    void recordsStoreGoesToTheIni()
    {
        auto dialog = open();
        RecordsSettingsBox* box = dialog->fraRecords;
        QVERIFY(!box->txtRecordHost->isEnabled()); // the local file needs no server
        // Found by the value stored with the entry, not by its visible text.
        box->cboRecordStore->setCurrentIndex(
            box->cboRecordStore->findData(int(RecordsConfig::Store::PostgreSql)));
        QTcpServer free; // a port where no server listens
        QVERIFY(free.listen(QHostAddress::LocalHost, 0));
        const int port = free.serverPort();
        free.close();
        // The spaces are there to be trimmed: the server name expected below has none.
        box->txtRecordHost->setText(QStringLiteral(" 127.0.0.1 "));
        box->spnRecordPort->setValue(port);
        box->txtRecordDatabase->setText(QStringLiteral("lab"));
        box->txtRecordUser->setText(QStringLiteral("bench3"));
        box->txtRecordStation->setText(QStringLiteral("Bench 3"));
        box->cboRecordSslMode->setCurrentText(QStringLiteral("require"));

        // "Test" says that the server cannot be used, names it and gives the driver's reason (in
        // the user's language; it names the port it could not reach).
        box->cmdTestRecords->click();
        QCOMPARE(messages_.size(), 1);
        // The form is user@host:port/database, put together from the boxes filled in above.
        const QString server = QStringLiteral("bench3@127.0.0.1:%1/lab").arg(port);
        const QString lead = server + QStringLiteral(" cannot be used: ");
        // The server's name contains the port as well, so the search covers only what follows the
        // lead; there the number can come only from the driver's reason.
        QVERIFY2(messages_.at(0).contains(lead) &&
                     messages_.at(0).section(lead, 1).contains(QString::number(port)),
                 qPrintable(messages_.at(0)));
        QCOMPARE(box->lblRecordsTest->text(), messages_.at(0));
        // The driver's lines read as sentences, not run together ("refused Is the server").
        QVERIFY2(!messages_.at(0).contains(QRegularExpression(QStringLiteral("[a-z] Is the server"))),
                 qPrintable(messages_.at(0)));

        dialog->OKButton->click();
        const RecordsConfig stored = RecordsConfig::load(ctx_->iniFile());
        QCOMPARE(stored.store, RecordsConfig::Store::PostgreSql);
        QCOMPARE(stored.serverName(), server);
        QCOMPARE(stored.station, QStringLiteral("Bench 3"));
        QCOMPARE(stored.sslMode, QStringLiteral("require"));
        auto again = open();
        QCOMPARE(again->fraRecords->config(), stored);
        // No box asks for a password: it stays in libpq's own files.
        for (const QLineEdit* edit : again->findChildren<QLineEdit*>())
            QVERIFY(edit->echoMode() == QLineEdit::Normal);
    }

    void mqttGroupGoesToTheIni_data()
    {
        QTest::addColumn<bool>("demo");
        QTest::newRow("stored") << false;
        QTest::newRow("demo writes nothing") << true;
    }
    void mqttGroupGoesToTheIni()
    {
        QFETCH(bool, demo);
        ctx_->demo = demo;
        auto dialog = open();
        MqttSettingsBox* box = dialog->fraMqtt;
        QVERIFY(!box->txtMqttHost->isEnabled()); // off by default
        box->chkMqttEnabled->setChecked(true);
        // Typed with spaces around it; the stored host must be "broker.lab".
        box->txtMqttHost->setText(QStringLiteral(" broker.lab "));
        box->chkMqttTls->setChecked(true);
        box->spnMqttPort->setValue(8883);
        box->txtMqttCaFile->setText(QStringLiteral("/etc/ssl/lab-ca.pem"));
        box->txtMqttUser->setText(QStringLiteral("bench3"));
        box->txtMqttPasswordFile->setText(QStringLiteral("/etc/qtv5170/mqtt-password"));
        dialog->OKButton->click();
        if (demo) {
            // As with the port table, demo mode leaves no ini file behind, so there is nothing to
            // load and the test ends here.
            QVERIFY(!QFile::exists(ctx_->iniFile()));
            return;
        }
        const MqttConfig stored = MqttConfig::load(ctx_->iniFile());
        QVERIFY(stored.active());
        QCOMPARE(stored.host, QStringLiteral("broker.lab"));
        QCOMPARE(stored.port, 8883);
        QVERIFY(stored.tls);
        QCOMPARE(stored.passwordFile, QStringLiteral("/etc/qtv5170/mqtt-password"));
        // A newly opened dialog must give back the whole stored configuration, including the
        // fields not checked one by one above.
        QCOMPARE(open()->fraMqtt->config(), stored);
    }
};

QTEST_MAIN(tst_frmSetting)
#include "tst_frmSetting.moc"
