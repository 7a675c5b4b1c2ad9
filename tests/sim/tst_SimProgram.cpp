// qtv5170-sim as a program: over a real pseudo-terminal and as a Prologix controller on TCP, with
// its log, its fault options and its signals.
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// How long a test waits to be sure that no reply comes. Replies come in microseconds when
// they come at all.
constexpr int quietMs = 300;
// Upper bound for something that has to happen. The waits return as soon as it does, so a passing
// test does not spend this time.
constexpr int replyMs = 5000;

// Owns one running simulator process. After start() a test waits for the line that announces the
// link or port before it connects. waitForLine() uses up the lines it reads, so lines must be
// awaited in the order in which they are printed.
class Sim {
public:
    // A failed check returns from the test before terminate() is reached; the kill keeps the
    // program from outliving the test. The tests declare their QTemporaryDir before the Sim, so
    // the folder is removed only after the process is gone.
    ~Sim()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(replyMs);
        }
    }

    // True means only that the process came up. Whether it accepted its arguments shows later, in
    // its output or exit code.
    bool start(const QStringList& arguments)
    {
        process_.setProgram(QStringLiteral(QTV_BIN_DIR "/qtv5170-sim"));
        process_.setArguments(arguments);
        // Keeps stderr apart, so that messages there cannot mix with the lines waitForLine() looks
        // for and can be checked by themselves.
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start();
        return process_.waitForStarted(replyMs);
    }

    // The next line on stdout that starts with prefix; earlier lines are passed over.
    std::optional<QByteArray> waitForLine(const QByteArray& prefix)
    {
        QDeadlineTimer deadline(replyMs);
        for (;;) {
            // Lines already buffered are taken before any wait, because waitForReadyRead() reports
            // new data only and would sit out its time over a line that is already there.
            while (process_.canReadLine()) {
                const QByteArray line = process_.readLine().trimmed();
                if (line.startsWith(prefix))
                    return line;
            }
            // The deadline covers the whole search, not each line. The wait also ends early when
            // the program exits.
            if (deadline.hasExpired() || !process_.waitForReadyRead(int(deadline.remainingTime())))
                return std::nullopt;
        }
    }

    // The TCP port from the "tcp 127.0.0.1:PORT" line.
    quint16 tcpPort()
    {
        const auto line = waitForLine("tcp 127.0.0.1:");
        return line ? quint16(line->mid(line->lastIndexOf(':') + 1).toUInt()) : 0;
    }

    // Call it only while the process runs: processId() is 0 after the end, and kill() with 0
    // signals the caller's own process group.
    void signal(int number) { ::kill(pid_t(process_.processId()), number); }

    // SIGTERM; true when the program ended by itself with exit code 0.
    bool terminate()
    {
        process_.terminate();
        // The wait comes first, since exit status and code have their meaning only after the end.
        // A program that SIGTERM kills outright reports CrashExit, so this tells a handled signal
        // from a plain death.
        return process_.waitForFinished(replyMs) && process_.exitStatus() == QProcess::NormalExit &&
               process_.exitCode() == 0;
    }

    QProcess& process() { return process_; }

private:
    QProcess process_;
};

// The client end of the pty, opened by its link as a program would.
class PtyClient {
public:
    ~PtyClient() { close(); }

    bool open(const QString& path)
    {
        // Lets one object be opened again and again. close() also empties buffer_, so that
        // leftovers of the old session are not taken for replies in the new one.
        close();
        // O_NOCTTY keeps the pty from becoming the test's controlling terminal, O_NONBLOCK keeps
        // reads from hanging, and O_CLOEXEC keeps child processes from inheriting the descriptor
        // and holding the line open.
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0)
            return false;
        termios tio{};
        tcgetattr(fd_, &tio);
        // Raw mode turns off echo, line editing and the translation of line ends. With echo on,
        // the sim would get its own replies back as commands; with translation on, the tests could
        // not tell "\r" from "\n".
        cfmakeraw(&tio);
        tcsetattr(fd_, TCSANOW, &tio);
        return true;
    }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        // -1 marks the port as closed, which makes a second close(), as from the destructor,
        // harmless.
        fd_ = -1;
        buffer_.clear();
    }

    bool send(const QByteArray& bytes)
    {
        // A short write counts as a failure, and so does an error, as -1 never equals the size.
        return ::write(fd_, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

    // One line with its line feed, or nullopt when none comes in time.
    std::optional<QByteArray> readLine(int timeoutMs = replyMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            // Looks in the buffer before it polls, as one read can bring several replies: "A\nB\n"
            // returns "A\n" now and "B\n" at the next call. A part of a line stays in buffer_ when
            // the time runs out.
            const qsizetype end = buffer_.indexOf('\n');
            if (end >= 0) {
                const QByteArray line = buffer_.left(end + 1);
                buffer_.remove(0, end + 1);
                return line;
            }
            pollfd p{fd_, POLLIN, 0};
            // Once the deadline has passed the remaining time is 0 and poll() returns at once. A
            // hang-up with no data left has no POLLIN and gives nullopt too.
            if (::poll(&p, 1, int(deadline.remainingTime())) <= 0 || !(p.revents & POLLIN))
                return std::nullopt;
            char chunk[512];
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n <= 0)
                return std::nullopt;
            buffer_.append(chunk, n);
        }
    }

    // Whether the other end went away: the slave then reads end of file or an error.
    bool hungUp(int timeoutMs = replyMs)
    {
        // Read the awaited replies first: a byte that is still waiting makes this return false,
        // and the read below uses that byte up.
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return false;
        if (p.revents & (POLLHUP | POLLERR))
            return true;
        char c;
        return ::read(fd_, &c, 1) <= 0;
    }

private:
    int fd_ = -1;
    QByteArray buffer_;
};

std::optional<QByteArray> tcpReadLine(QTcpSocket& socket, int timeoutMs = replyMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // No event loop runs in these tests, so waitForReadyRead() is what moves data into the
    // socket's buffer. An incomplete line stays there for the next call, and a closed connection
    // ends the wait early.
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return std::nullopt;
    }
    return socket.readLine();
}

void tcpSend(QTcpSocket& socket, const QByteArray& line)
{
    // Adds the line feed itself; callers pass the bare command. The wait below pushes the bytes
    // out, as no event loop does it.
    socket.write(line + '\n');
    socket.waitForBytesWritten(replyMs);
}

// The first two identity fields only, so the checks do not depend on the serial number and version
// that follow.
const QByteArray idnStart = "ZR Tolvar,QTV-5170,";

} // namespace

// Every test starts its own Sim with its own options, so that no setting, fault count or log is
// carried from one test to the next. The pty tests reach the meter through a link in a temporary
// folder, the TCP tests through a port the system picks.
class tst_SimProgram : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ptyAnswersLogsAndCleansUp();
    void ptyServesQSerialPortAgainAndAgain();
    void ptyNeverReplacesAFile();
    void tcpActsAsAPrologixController();
    void silenceFaults_data();
    void silenceFaults();
    void lateRepliesKeepTheirOrder();
    void garbledReplyKeepsItsShape();
    void ptyHangUpBringsANewLink();
    void tcpHangUpClosesTheConnection();
    void sigusr1TogglesSilence();
    void scpiDialectAndPowerCycle();
    void badOptionsAreRefused_data();
    void badOptionsAreRefused();
};

void tst_SimProgram::ptyAnswersLogsAndCleansUp()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("meter");
    const QString log = dir.filePath("commands.log");
    Sim sim;
    QVERIFY(sim.start({"--pty", link, "--log", log}));
    // The line is awaited before the link is looked at or opened.
    QVERIFY(sim.waitForLine("pty " + link.toUtf8() + " -> /dev/"));
    QVERIFY(QFileInfo(link).isSymLink());

    PtyClient port;
    QVERIFY(port.open(link));
    // Any of the three line ends ends a command; every reply ends in one line feed.
    for (const char* end : {"\r", "\n", "\r\n"}) {
        // "\r\n" has to count as one end: the log compared below holds just one entry for each of
        // the three commands.
        QVERIFY(port.send(QByteArray("*IDN?") + end));
        const auto reply = port.readLine();
        QVERIFY(reply);
        QVERIFY2(reply->startsWith(idnStart) && reply->endsWith("\n") && !reply->contains('\r'), *reply);
    }
    // A setting has no reply, and neither has an unknown command: the next line read is the
    // answer to the query after them.
    QVERIFY(port.send(":CONF:VOLT:AC 0\r:CONF:BOGUS\rCONF:SFR\r:READ?\r"));
    auto reply = port.readLine();
    QVERIFY(reply);
    // One comma means two values, which shows that CONF:SFR switched the second reading on.
    QVERIFY2(reply->count(',') == 1, *reply);
    QVERIFY(port.send("SYST:ERR?\r"));
    reply = port.readLine();
    // The error comes from :CONF:BOGUS, which gave no reply when it was sent.
    QCOMPARE(*reply, QByteArray("-113,\"Undefined header\"\n"));
    QVERIFY(!port.readLine(quietMs));

    // Reopening the port finds the meter still there.
    QVERIFY(port.open(link));
    QVERIFY(port.send(":CONF:FUNC?\r"));
    reply = port.readLine();
    QCOMPARE(*reply, QByteArray("Hz+ACV\n"));

    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The whole log is compared: commands without their line ends, in order, the unknown one and
    // the one after the reopening included. The sim is still running here, so the lines must have
    // been written out already.
    QCOMPARE(file.readAll(),
             QByteArray("*IDN?\n*IDN?\n*IDN?\n:CONF:VOLT:AC 0\n:CONF:BOGUS\nCONF:SFR\n:READ?\n"
                        "SYST:ERR?\n:CONF:FUNC?\n"));

    QVERIFY(sim.terminate());
    // Both checks are needed: exists() follows a link and is false for one whose target is gone,
    // while isSymLink() still sees such a dangling link.
    QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
}

// The driver's serial I/O object opens the link with QSerialPort, and a run reopens it.
void tst_SimProgram::ptyServesQSerialPortAgainAndAgain()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("meter");
    Sim sim;
    QVERIFY(sim.start({"--pty", link}));
    QVERIFY(sim.waitForLine("pty "));
    // The port is closed at the end of each round, so the sim has to survive its client leaving
    // and serve the next one through the same link.
    for (int round = 0; round < 3; ++round) {
        QSerialPort port(link);
        port.setBaudRate(9600);
        QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
        port.write("*IDN?\r");
        QVERIFY(port.waitForBytesWritten(replyMs));
        QDeadlineTimer deadline(replyMs);
        // The body is empty because the wait itself does the work. On a timeout the loop just
        // ends, and the check below fails on what little was read.
        while (!port.canReadLine() && port.waitForReadyRead(int(deadline.remainingTime()))) {
        }
        QVERIFY(port.readLine().startsWith(idnStart));
    }
    QVERIFY(sim.terminate());
}

void tst_SimProgram::ptyNeverReplacesAFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("precious");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();

    Sim sim;
    // Starting succeeds even here; the refusal shows in the exit code.
    QVERIFY(sim.start({"--pty", path}));
    QVERIFY(sim.process().waitForFinished(replyMs));
    QVERIFY(sim.process().exitCode() != 0);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep me"));
}

void tst_SimProgram::tcpActsAsAPrologixController()
{
    QTemporaryDir dir;
    const QString log = dir.filePath("commands.log");
    Sim sim;
    // Port 0 lets the system pick a free one, so that parallel runs do not collide. tcpPort() then
    // learns the number from the sim's output.
    QVERIFY(sim.start({"--tcp", "0", "--gpib-address", "7", "--log", log}));
    const quint16 port = sim.tcpPort();
    QVERIFY(port != 0);

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(socket.waitForConnected(replyMs));

    tcpSend(socket, "++ver");
    auto reply = tcpReadLine(socket);
    // More than a bare line feed: the version text itself is left open.
    QVERIFY(reply && reply->size() > 1);
    tcpSend(socket, "++mode 1");
    tcpSend(socket, "++addr 7");
    tcpSend(socket, "++addr");
    // The first line read after "++mode 1" and "++addr 7" is already the address, so neither of
    // those sent a reply.
    QCOMPARE(tcpReadLine(socket), QByteArray("7\n"));

    // ++auto 1: a query's reply comes back at once.
    tcpSend(socket, "++auto 1");
    tcpSend(socket, "*IDN?");
    reply = tcpReadLine(socket);
    QVERIFY(reply && reply->startsWith(idnStart));

    // ++auto 0: only after ++read.
    tcpSend(socket, "++auto 0");
    tcpSend(socket, ":CONF:FUNC?");
    // Without this check a reply sent too early would be read below and pass for the answer to
    // "++read eoi".
    QVERIFY(!tcpReadLine(socket, quietMs));
    tcpSend(socket, "++read eoi");
    QCOMPARE(tcpReadLine(socket), QByteArray("DCV\n"));

    // ++clr drops what the meter had to say.
    tcpSend(socket, "*OPC?");
    // With auto off, the "1" of *OPC? is still waiting in the meter at this point, so there is
    // something to drop.
    tcpSend(socket, "++clr");
    tcpSend(socket, "++read eoi");
    QVERIFY(!tcpReadLine(socket, quietMs));

    // Another address: nobody there.
    tcpSend(socket, "++addr 4");
    tcpSend(socket, "*IDN?");
    tcpSend(socket, "++read eoi");
    QVERIFY(!tcpReadLine(socket, quietMs));

    // Back to the meter.
    tcpSend(socket, "++addr 7");
    tcpSend(socket, "++loc");
    tcpSend(socket, "++nonsense");
    // "++loc" has no reply, or it would be read here in place of this one.
    QCOMPARE(tcpReadLine(socket), QByteArray("Unrecognized command\n"));
    tcpSend(socket, "++auto 1");
    tcpSend(socket, ":CONF:RANG?");
    QCOMPARE(tcpReadLine(socket), QByteArray("5\n"));

    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Splitting into lines makes contains() and count() compare whole commands, not parts of them.
    const QByteArrayList logged = file.readAll().split('\n');
    QVERIFY(logged.contains("++addr 7"));
    QVERIFY(logged.contains("++read eoi"));
    QVERIFY(logged.contains("*IDN?"));
    QCOMPARE(logged.count("*IDN?"), 2); // the one to address 4 as well: every line received
    QVERIFY(sim.terminate());
}

void tst_SimProgram::silenceFaults_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("answered"); // per "*IDN?" sent in turn: 1 answered, 0 silent

    QTest::newRow("silent with p 1") << QStringList{"--fault-silent", "1"} << QByteArray("000");
    QTest::newRow("silent with p 0") << QStringList{"--fault-silent", "0"} << QByteArray("111");
    // Commands 1 and 2 are answered, 3 and 4 are not, 5 and 6 are again.
    QTest::newRow("silent after 2 for 2")
        << QStringList{"--silent-after", "2", "--silent-for", "2"} << QByteArray("110011");
    // Without --silent-for the silence lasts for the rest of the run.
    QTest::newRow("silent after 1 for good") << QStringList{"--silent-after", "1"} << QByteArray("1000");
}

void tst_SimProgram::silenceFaults()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, answered);

    QTemporaryDir dir;
    const QString link = dir.filePath("meter");
    Sim sim;
    QVERIFY(sim.start(QStringList{"--pty", link} + options));
    QVERIFY(sim.waitForLine("pty "));
    PtyClient port;
    QVERIFY(port.open(link));
    for (qsizetype i = 0; i < answered.size(); ++i) {
        QVERIFY(port.send("*IDN?\r"));
        // Expected silence is waited for only briefly, an expected reply for as long as it may
        // need.
        const auto reply = port.readLine(answered[i] == '1' ? replyMs : quietMs);
        // Fails on a missing reply and on an unwanted one alike; the message is the number of the
        // command, counted from 1.
        QVERIFY2(bool(reply) == (answered[i] == '1'), QByteArray::number(i + 1));
        if (reply)
            QVERIFY(reply->startsWith(idnStart));
    }
    QVERIFY(sim.terminate());
}

void tst_SimProgram::lateRepliesKeepTheirOrder()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("meter");
    Sim sim;
    // Probability 1 delays every reply by 1500 ms, well beyond the 300 ms of quiet checked first
    // and well within the 5000 ms of the reads after it.
    QVERIFY(sim.start({"--pty", link, "--fault-late", "1500", "--fault-late-p", "1"}));
    QVERIFY(sim.waitForLine("pty "));
    PtyClient port;
    QVERIFY(port.open(link));
    // Both commands go out in one write, so the two replies are delayed together and could change
    // places if their order were not kept.
    QVERIFY(port.send("*IDN?\r*OPC?\r"));
    QVERIFY(!port.readLine(quietMs));
    const auto first = port.readLine();
    const auto second = port.readLine();
    QVERIFY(first && first->startsWith(idnStart));
    QCOMPARE(second, QByteArray("1\n"));
    QVERIFY(sim.terminate());
}

void tst_SimProgram::garbledReplyKeepsItsShape()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("meter");
    Sim sim;
    QVERIFY(sim.start({"--pty", link, "--fault-garble", "1"}));
    QVERIFY(sim.waitForLine("pty "));
    PtyClient port;
    QVERIFY(port.open(link));
    QVERIFY(port.send("*IDN?\r"));
    const auto reply = port.readLine();
    QVERIFY(reply);
    QVERIFY(reply->endsWith('\n') && reply->count('\n') == 1);
    // The change has to fall within the first 19 bytes, the length of idnStart, to be seen here.
    QVERIFY2(!reply->startsWith(idnStart), *reply);
    // Garbling must keep the length: 36 characters and the line feed, 37 bytes.
    QCOMPARE(reply->size(), QByteArray("ZR Tolvar,QTV-5170,VM000001,1.01-sim\n").size());
    QVERIFY(sim.terminate());
}

void tst_SimProgram::ptyHangUpBringsANewLink()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("meter");
    Sim sim;
    // Hangs up after the second command and stays away for 300 ms before a new link appears.
    QVERIFY(sim.start({"--pty", link, "--hangup-after", "2", "--hangup-down", "300"}));
    QVERIFY(sim.waitForLine("pty "));
    PtyClient port;
    QVERIFY(port.open(link));
    QVERIFY(port.send("*IDN?\r"));
    QVERIFY(port.readLine());
    QVERIFY(port.send("*OPC?\r"));
    QCOMPARE(port.readLine(), QByteArray("1\n")); // the second command is still answered
    QVERIFY(port.hungUp());
    // The lines are awaited in the order of the events. Opening the link before the second one has
    // come could meet a link that is not there yet.
    QVERIFY(sim.waitForLine("pty " + link.toUtf8() + " down"));

    QVERIFY(sim.waitForLine("pty " + link.toUtf8() + " -> /dev/"));
    QVERIFY(port.open(link));
    QVERIFY(port.send("*IDN?\r"));
    const auto reply = port.readLine();
    QVERIFY(reply && reply->startsWith(idnStart));
    QVERIFY(sim.terminate());
    QVERIFY(!QFileInfo(link).isSymLink());
}

void tst_SimProgram::tcpHangUpClosesTheConnection()
{
    Sim sim;
    QVERIFY(sim.start({"--tcp", "0", "--hangup-after", "1"}));
    const quint16 port = sim.tcpPort();
    QVERIFY(port != 0);
    // The second round uses the same port, which shows that a hang-up ends the connection but not
    // the listening, and that it strikes again on the next connection.
    for (int round = 0; round < 2; ++round) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(socket.waitForConnected(replyMs));
        // The "++" lines do not count as commands: with --hangup-after 1 the connection still
        // lives to answer *IDN?. Address 4 is the meter's when no --gpib-address is given.
        tcpSend(socket, "++addr 4");
        tcpSend(socket, "++auto 1");
        tcpSend(socket, "*IDN?");
        const auto reply = tcpReadLine(socket);
        QVERIFY(reply && reply->startsWith(idnStart));
        // The hang-up may already have been noticed while the reply was read, and
        // waitForDisconnected() returns false on a socket that is no longer connected.
        if (socket.state() == QAbstractSocket::ConnectedState)
            QVERIFY(socket.waitForDisconnected(replyMs));
    }
    QVERIFY(sim.terminate());
}

void tst_SimProgram::sigusr1TogglesSilence()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("meter");
    Sim sim;
    QVERIFY(sim.start({"--pty", link}));
    QVERIFY(sim.waitForLine("pty "));
    PtyClient port;
    QVERIFY(port.open(link));

    sim.signal(SIGUSR1);
    // A signal takes effect at some later moment, so the test waits for the sim to report the
    // change before it sends a command.
    QVERIFY(sim.waitForLine("silent on"));
    QVERIFY(port.send("*IDN?\r"));
    QVERIFY(!port.readLine(quietMs));

    sim.signal(SIGUSR1);
    QVERIFY(sim.waitForLine("silent off"));
    QVERIFY(port.send("*OPC?\r"));
    // The reply is that of *OPC?, so the *IDN? sent during the silence is not answered afterwards.
    QCOMPARE(port.readLine(), QByteArray("1\n"));

    // SIGINT ends it as SIGTERM does.
    sim.signal(SIGINT);
    // Sim::terminate() would send SIGTERM, so the end is awaited here by hand.
    QVERIFY(sim.process().waitForFinished(replyMs));
    QCOMPARE(sim.process().exitCode(), 0);
    QVERIFY(!QFileInfo(link).isSymLink());
}

void tst_SimProgram::scpiDialectAndPowerCycle()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("meter");
    Sim sim;
    QVERIFY(sim.start({"--pty", link, "--dialect", "scpi", "--idn", "QTV-5170 V1.0"}));
    QVERIFY(sim.waitForLine("pty "));
    PtyClient port;
    QVERIFY(port.open(link));

    QVERIFY(port.send("*IDN?\r"));
    // This dialect ends its replies in "\r\n", which the raw mode of PtyClient lets through
    // unchanged.
    QCOMPARE(port.readLine(), QByteArray("QTV-5170 V1.0\r\n"));
    QVERIFY(port.send("SYST:ERR?\r"));
    QCOMPARE(port.readLine(), QByteArray("+0,\"No error\"\r\n"));
    QVERIFY(port.send(":CONF:VOLT:AC 50\r:CONF:FUNC?\r"));
    QCOMPARE(port.readLine(), QByteArray("ACV\r\n"));

    // Off: nothing heard, nothing said.
    sim.signal(SIGUSR2);
    QVERIFY(sim.waitForLine("power off"));
    QVERIFY(port.send(":CONF:FUNC?\r"));
    QVERIFY(!port.readLine(quietMs));
    // On again in the power-on state: the AC function is forgotten.
    sim.signal(SIGUSR2);
    QVERIFY(sim.waitForLine("power on"));
    QVERIFY(port.send(":CONF:FUNC?\r"));
    // Had the query sent while the power was off been kept, it would add a second "DCV", and the
    // next read would get that in place of "1".
    QCOMPARE(port.readLine(), QByteArray("DCV\r\n"));
    QVERIFY(port.send(":CONF:AUTO?\r"));
    // The fixed 50 V range set before is forgotten too: auto is on again.
    QCOMPARE(port.readLine(), QByteArray("1\r\n"));
    QVERIFY(sim.terminate());
}

// Apart from the first row, each one has a valid "--tcp 0", so that the refusal can only come from
// the option after it.
void tst_SimProgram::badOptionsAreRefused_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("no link") << QStringList{};
    QTest::newRow("probability above 1") << QStringList{"--tcp", "0", "--fault-silent", "1.5"};
    QTest::newRow("negative count") << QStringList{"--tcp", "0", "--hangup-after", "-1"};
    QTest::newRow("unknown option") << QStringList{"--tcp", "0", "--fault-everything"};
    QTest::newRow("unknown dialect") << QStringList{"--tcp", "0", "--dialect", "klingon"};
    QTest::newRow("log in a missing folder") << QStringList{"--tcp", "0", "--log", "/nonexistent/dir/x.log"};
}

void tst_SimProgram::badOptionsAreRefused()
{
    QFETCH(QStringList, options);
    Sim sim;
    // The process does start; the refusal is its quick end with code 2 and a message on stderr.
    QVERIFY(sim.start(options));
    QVERIFY(sim.process().waitForFinished(replyMs));
    QCOMPARE(sim.process().exitCode(), 2);
    QVERIFY(!sim.process().readAllStandardError().isEmpty());
}

QTEST_GUILESS_MAIN(tst_SimProgram)
#include "tst_SimProgram.moc"
