/*
 * Runs outside SCPI programs against the simulated meter and checks what they print. Each test
 * first makes sure that its tool is installed, then starts a MeterSim in the scpi dialect, builds
 * the client's device string from the port or link the sim reports, and lets run() take the client
 * to its end. The checks rest on the exit code and the merged output; the sigrok test also looks
 * at the commands that reached the sim. The sim has to be started before the device string is
 * built.
 */
#include "support/MeterSim.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

// An identity the scpi-dmm driver of sigrok lists as supported, so that it talks to the sim.
const QString sigrokIdentity = QStringLiteral("Agilent Technologies,34405A,MY00000001,1.01");

// Outside tools are installed by scripts/setup: in CI a missing one fails, elsewhere it skips.
bool toolMissing(const QString& tool, QString* why)
{
    if (!QStandardPaths::findExecutable(tool).isEmpty())
        return false;
    *why = tool + QStringLiteral(" is not installed (scripts/setup installs it)");
    return true;
}

bool inCi()
{
    // Only the exact text "true" counts; with CI unset or set to "1" a missing tool skips the
    // test.
    return qgetenv("CI") == "true";
}

struct ToolRun {
    int exitCode = -1;
    QString out;
};

// Runs a program to its end and returns stdout and stderr as one text. A program that cannot be
// started, or is still running after 60 s, keeps exitCode at -1, so a check for 0 fails and the
// text begins with "did not finish: ".
ToolRun run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    ToolRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        // Waits for the kill to take effect, so that p is not destroyed while its process is still
        // running.
        p.waitForFinished();
        r.out = QStringLiteral("did not finish: ") + QString::fromLocal8Bit(p.readAll());
        return r;
    }
    r.exitCode = p.exitCode();
    r.out = QString::fromLocal8Bit(p.readAll());
    return r;
}

// The system's Python, where Debian's python3-pyvisa lives (a python3 earlier in PATH, from a
// version manager, would not see it).
QString python()
{
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

bool pyvisaMissing(QString* why)
{
    // Only the bare name needs a search of PATH; the absolute path was already found to exist by
    // python().
    if (python() == u"python3" && toolMissing(QStringLiteral("python3"), why))
        return true;
    // One failed import is enough for a non-zero exit code. The probe uses the same interpreter as
    // the test itself, so both see the same installed modules.
    const ToolRun probe = run(python(), {"-c", "import pyvisa, pyvisa_py, serial"});
    if (probe.exitCode == 0)
        return false;
    *why = QStringLiteral("pyvisa with pyvisa-py and pyserial is not installed (scripts/setup installs it)");
    return true;
}

// Reads *IDN?, CONF? and :READ? through pyvisa's pure-Python backend, one reply a line.
const char* const pyvisaScript = R"(
import sys, pyvisa
rm = pyvisa.ResourceManager('@py')
inst = rm.open_resource(sys.argv[1], read_termination='\n', write_termination='\n', timeout=3000)
if sys.argv[1].startswith('ASRL'):
    inst.baud_rate = 9600
for q in ('*IDN?', 'CONF?', ':READ?'):
    print(inst.query(q).strip())
inst.close()
)";

} // namespace

// A macro, as QFAIL and QSKIP return from the function they stand in, which has to be the test.
// The argument is evaluated inside the block, where it can name the local why.
#define REQUIRE_TOOL(missing)                                                                                \
    do {                                                                                                     \
        QString why;                                                                                         \
        if (missing) {                                                                                       \
            if (inCi())                                                                                      \
                QFAIL(qPrintable(why));                                                                      \
            QSKIP(qPrintable(why));                                                                          \
        }                                                                                                    \
    } while (false)

// The virtual meter as an instrument for generic SCPI clients: sigrok-cli's scpi-dmm driver and
// pyvisa with its pure-Python backend, each a real program talking to qtv5170-sim.
class tst_ScpiClients : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sigrokScansReadsAndSwitches();
    void pyvisaReads_data();
    void pyvisaReads();
};

void tst_ScpiClients::sigrokScansReadsAndSwitches()
{
    REQUIRE_TOOL(toolMissing(QStringLiteral("sigrok-cli"), &why));
    QVERIFY(MeterSim::available());
    MeterSim sim;
    QVERIFY2(sim.start({QStringLiteral("--dialect"), QStringLiteral("scpi"), QStringLiteral("--idn"),
                        sigrokIdentity},
                       MeterSim::Transport::RawTcp),
             qPrintable(sim.error()));
    const QString device = QStringLiteral("scpi-dmm:conn=tcp-raw/127.0.0.1/%1").arg(sim.port());

    const ToolRun scan = run(QStringLiteral("sigrok-cli"), {"-d", device, "--scan"});
    QVERIFY2(scan.exitCode == 0 && scan.out.contains(QStringLiteral("34405A")), qPrintable(scan.out));

    const ToolRun samples = run(QStringLiteral("sigrok-cli"), {"-d", device, "--samples", "5"});
    QCOMPARE(samples.exitCode, 0);
    // Five DC volt readings near the sim's 1.5 V.
    const QStringList readings = samples.out.split(u'\n').filter(QStringLiteral("P1: "));
    QVERIFY2(readings.size() == 5, qPrintable(samples.out));
    for (const QString& line : readings) {
        QVERIFY2(line.endsWith(QStringLiteral(" V DC")), qPrintable(line));
        // The second field between blanks is the number: "P1: 1.5012 V DC" gives 1.5012. Text that
        // is no number converts to 0, which is 1.5 away and fails as well.
        QVERIFY2(qAbs(line.section(u' ', 1, 1).toDouble() - 1.5) < 0.05, qPrintable(line));
    }

    const ToolRun ac = run(QStringLiteral("sigrok-cli"),
                           {"-d", device, "--config", "measured_quantity=voltage/ac", "--samples", "1"});
    QVERIFY2(ac.exitCode == 0 && ac.out.contains(QStringLiteral(" V AC")), qPrintable(ac.out));
    // Shows that the AC request reached the meter as a command, beyond what the client printed.
    QVERIFY(sim.commands().contains(QStringLiteral("CONF:VOLT:AC")));
}

void tst_ScpiClients::pyvisaReads_data()
{
    QTest::addColumn<int>("transport");
    QTest::newRow("raw socket") << int(MeterSim::Transport::RawTcp);
    QTest::newRow("pseudo-terminal") << int(MeterSim::Transport::Pty);
}

void tst_ScpiClients::pyvisaReads()
{
    QFETCH(int, transport);
    REQUIRE_TOOL(pyvisaMissing(&why));
    QVERIFY(MeterSim::available());
    MeterSim sim;
    const auto kind = MeterSim::Transport(transport);
    QVERIFY2(sim.start({QStringLiteral("--dialect"), QStringLiteral("scpi")}, kind), qPrintable(sim.error()));
    const QString resource = kind == MeterSim::Transport::Pty
                                 ? QStringLiteral("ASRL%1::INSTR").arg(sim.link())
                                 : QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(sim.port());
    const ToolRun py = run(python(), {"-c", QString::fromUtf8(pyvisaScript), resource});
    QVERIFY2(py.exitCode == 0, qPrintable(py.out));
    const QStringList lines = py.out.trimmed().split(u'\n');
    // One line for each of the script's three queries. The count must hold before lines[0] to
    // lines[2] are read, and a warning on stderr would raise it.
    QVERIFY2(lines.size() == 3, qPrintable(py.out));
    QVERIFY2(lines[0].contains(QStringLiteral("QTV-5170")), qPrintable(lines[0]));
    // The 5 V range and its resolution, here 5 / 50000 = 0.0001 V.
    QCOMPARE(lines[1], QStringLiteral("\"VOLT +5.000000E+00,+1.000000E-04\""));
    QVERIFY2(qAbs(lines[2].toDouble() - 1.5) < 0.05, qPrintable(lines[2]));
}

QTEST_GUILESS_MAIN(tst_ScpiClients)
#include "tst_ScpiClients.moc"
