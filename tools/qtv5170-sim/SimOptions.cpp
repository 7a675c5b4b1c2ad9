/*
 * Turns the argument list into a checked SimOptions, or into one error message. The options are
 * declared in a table with text defaults, the parser splits the arguments, and two small checkers
 * convert the numbers and test their ranges. The first failure ends parsing, so the caller gets
 * either a complete set of options or none. What the options do is decided elsewhere, by the core
 * and the links that read them.
 */
#include "SimOptions.h"

#include <QCommandLineParser>

namespace {

// A raw string, so quotes and line breaks stand as they will be printed. A closing parenthesis
// directly followed by a double quote would end it early; keep that pair out of the text.
const char* const helpText = R"(The virtual QTV-5170 multimeter on a pseudo-terminal or a TCP port.

Serial link (--pty): commands end with CR, LF or CRLF; replies end with the dialect's terminator.
TCP (--tcp): a Prologix-compatible GPIB controller on 127.0.0.1 (++addr, ++auto, ++read eoi,
++clr, ++loc, ++eoi, ++eos, ++ver, ++mode ...); meter commands reach the meter while ++addr is
its GPIB address. ++auto starts at 0 and ++addr at 0, as a controller with no saved settings.
Raw TCP (--raw-tcp): the meter itself on a plain socket on 127.0.0.1, as LAN meters serve it
(pyvisa "TCPIP::127.0.0.1::PORT::SOCKET", sigrok "tcp-raw/127.0.0.1/PORT"): each line is one
command, each reply comes back as on the serial link.

A reading above its range answers +9.9E+37 (overload). Readings are in the unit the meter shows
for the function: V, mA, kohm, nF (frequency in kHz).

Dialects (--dialect): "native" answers as the QTV-5170 (LF after each reply, plain decimals, "0"
for no error, "*SRE?" reads the event status register). "scpi" answers as common SCPI bench meters
do, for generic clients: CR LF, "+1.23456000E+00", "+600", '+0,"No error"', overload
"+9.90000000E+37"; booleans and "*OPC?" as 1 or 0; "CONF?" with the function and range in common
form ("VOLT +5.000000E+00,+1.000000E-04"; VOLT, VOLT:AC, VOLT:ACDC, VOLT:RIP, CURR, CURR:AC,
CURR:ACDC, RES, CAP, DIOD, CONT); compound messages separated by ";" (each part in turn, a part
without a leading ":" continuing the previous part's path, replies joined by ";"); "*TST?" (0),
"*WAI", "*SRE <n>" and "*SRE?" (the service request enable register), "MEAS:<function>?"
(configure, then one reading), "INIT" (take a reading) and "FETC?" (the reading taken), "ABOR",
and "CONF:VOLT" / "CONF:CURR" as their DC functions.

--idn gives the meter another identity for "*IDN?" (a client that only talks to the models it
knows can be given one of those).

Faults act on meter replies only, and only meter commands count (++ lines do not):
--silent-after counts from the start over all connections, --hangup-after within each
connection. Signals: SIGUSR1 toggles silent mode (no meter replies at all; prints "silent on" or
"silent off"); SIGUSR2 switches the meter off and on again (off: it takes no commands and says
nothing; on: it comes back in its power-on state, function, range and math forgotten; prints
"power off" or "power on"); SIGTERM or SIGINT ends the program and removes the link.

Printed on stdout, one line each: "pty LINK -> DEVICE" when the link (re)appears, "pty LINK down"
at a hang-up, "tcp 127.0.0.1:PORT" once listening, "raw-tcp 127.0.0.1:PORT" once the raw socket
listens.)";

// The flag is separate because a failed conversion also yields 0, which is a valid probability.
struct Number {
    bool ok = false;
    double value = 0;
};

Number readNumber(const QCommandLineParser& parser, const QString& name)
{
    Number n;
    n.value = parser.value(name).toDouble(&n.ok);
    return n;
}

} // namespace

// Checks run from the general to the particular: syntax, help, stray words, the links, then the
// remaining values. error is written just on the paths that return nullopt.
std::optional<SimOptions> SimOptions::parse(const QStringList& arguments, QString* error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(helpText));
    parser.addHelpOption();
    // The fourth entry is the default, as text, and goes through the same checks as a typed value.
    // For numeric options with one, it replaces the initial value in SimOptions, so changing such
    // a default in the struct alone has no effect. --pty, --tcp, --raw-tcp, --log and --idn have
    // none and read as empty when not given.
    parser.addOptions({
        {"pty", "Open a pseudo-terminal and make LINK a symbolic link to it.", "LINK"},
        {"tcp", "Serve a Prologix-compatible GPIB controller on 127.0.0.1:PORT (0: any free port).", "PORT"},
        {"raw-tcp", "Serve the meter itself on a plain socket on 127.0.0.1:PORT (0: any free port).", "PORT"},
        {"gpib-address", "GPIB address of the meter behind the controller (default 4).", "N", "4"},
        {"log", "Append every command received (meter and ++ commands), one per line, to FILE.", "FILE"},
        {"dialect", "Reply formatting: native or scpi (default native).", "NAME", "native"},
        {"idn", "The meter's reply to *IDN? (default its own).", "TEXT"},
        {"seed", "Seed of the readings' noise and of the fault draws (default 1).", "N", "1"},
        {"fault-silent", "Leave each reply out with probability P.", "P", "0"},
        {"silent-after", "Stop replying after N meter commands.", "N", "0"},
        {"silent-for",
         "With --silent-after: stay silent for N commands, then reply again "
         "(default 0: silent for good).",
         "N", "0"},
        {"fault-late", "Send replies MS milliseconds late (see --fault-late-p).", "MS", "0"},
        {"fault-late-p", "Probability that a reply is late (default 1).", "P", "1"},
        {"fault-garble", "Garble each reply with probability P (same length, still ends in LF).", "P", "0"},
        {"hangup-after",
         "Hang up after every N meter commands of a connection: closes the pty (and "
         "opens a new one after --hangup-down) or the TCP connection.",
         "N", "0"},
        {"hangup-down", "With --pty: milliseconds without the link after a hang-up (default 500).", "MS",
         "500"},
    });
    // parse() reports a bad option by returning false, where process() would print and exit
    // itself; this leaves the message and the exit code to the caller.
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return std::nullopt;
    }
    // parse() does not act on --help, so it is done here, and showHelp() ends the program. It
    // comes before the link check so that --help works alone, but after the syntax check, so an
    // unknown option next to it is still reported.
    if (parser.isSet("help"))
        parser.showHelp(0);
    if (!parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().first());
        return std::nullopt;
    }

    SimOptions o;
    // Both ends count: 0 turns a fault off and 1 makes it hit every draw, since a draw is below 1.
    // An input of 1.5 is refused and out keeps its old value.
    auto probability = [&](const char* name, double& out) {
        const Number n = readNumber(parser, name);
        if (!n.ok || n.value < 0 || n.value > 1) {
            *error = QStringLiteral("--%1 takes a probability from 0 to 1").arg(name);
            return false;
        }
        out = n.value;
        return true;
    };
    // toInt fails on empty text, on fractions such as 4.5 and on numbers too large for an int, so
    // these give the same message as a value outside the limits, which are themselves allowed.
    auto whole = [&](const char* name, int low, int high, int& out) {
        bool ok = false;
        const int v = parser.value(name).toInt(&ok);
        if (!ok || v < low || v > high) {
            *error = QStringLiteral("--%1 takes a whole number from %2 to %3").arg(name).arg(low).arg(high);
            return false;
        }
        out = v;
        return true;
    };

    o.ptyLink = parser.value("pty");
    // Without the isSet test a missing --tcp would read as empty text and be refused. Skipping the
    // check leaves the port at -1, which means no server, while 0 is a real request for any free
    // port.
    if (parser.isSet("tcp") && !whole("tcp", 0, 65535, o.tcpPort))
        return std::nullopt;
    if (parser.isSet("raw-tcp") && !whole("raw-tcp", 0, 65535, o.rawTcpPort))
        return std::nullopt;
    // At least one link is needed, as nothing could reach the meter otherwise. An empty LINK
    // counts as no --pty.
    if (o.ptyLink.isEmpty() && o.tcpPort < 0 && o.rawTcpPort < 0) {
        *error = QStringLiteral("give --pty LINK, --tcp PORT or --raw-tcp PORT (or several)");
        return std::nullopt;
    }
    int seed = 1;
    // The || chain stops at the first bad value, so error names that option. As an example of how
    // the numbers combine, --silent-after 10 with --silent-for 5 leaves commands 11 to 15
    // unanswered. --fault-late 200 alone delays every reply that is sent, because --fault-late-p
    // defaults to 1.
    if (!whole("gpib-address", 0, 30, o.gpibAddress) || !whole("seed", 0, 2147483647, seed) ||
        !probability("fault-silent", o.silentP) || !whole("silent-after", 0, 1 << 30, o.silentAfter) ||
        !whole("silent-for", 0, 1 << 30, o.silentFor) || !whole("fault-late", 0, 3600000, o.lateMs) ||
        !probability("fault-late-p", o.lateP) || !probability("fault-garble", o.garbleP) ||
        !whole("hangup-after", 0, 1 << 30, o.hangupAfter) ||
        !whole("hangup-down", 0, 3600000, o.hangupDownMs))
        return std::nullopt;
    // Read as an int because whole() works on int; the lower limit of 0 makes the conversion
    // lossless.
    o.seed = unsigned(seed);
    const QString dialect = parser.value("dialect");
    if (dialect != u"native" && dialect != u"scpi") {
        *error = QStringLiteral("--dialect takes native or scpi");
        return std::nullopt;
    }
    o.scpiDialect = dialect == u"scpi";
    // Neither text is checked here. An empty log path makes openLog() succeed without opening a
    // file.
    o.identity = parser.value("idn");
    o.logPath = parser.value("log");
    return o;
}
