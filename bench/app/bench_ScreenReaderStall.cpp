// What a screen reader meets during a run: the program in a process of its own, under its own Xvfb
// and D-Bus buses, against qtv5170-sim over a pseudo-terminal, and one AT-SPI query of the primary
// display's text every 50 ms, each answered by the program's window thread, for `--seconds N`
// (default 30) of a continuous run. The longest answer with a meter whose replies come 400 ms late,
// beside its floor: the same with a prompt meter.
#include "../BenchResult.h"
#include "ScreenReaderRig.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

struct Probe {
    double longestMs = -1.0; // -1: no probe came back
    double medianMs = -1.0;
    int queries = 0;
    int readings = 0;
    QString why;
};

Probe probe(ScreenReaderRig& rig, const QStringList& simOptions, int seconds)
{
    Probe p;
    const ScreenReaderRig::Run run =
        rig.run({QStringLiteral("--probe"), QString::number(seconds)}, simOptions, {}, seconds + 60);
    if (!run.ok) {
        p.why = run.error.left(600);
        return p;
    }
    for (const QString& line : run.out.split(u'\n', Qt::SkipEmptyParts)) {
        const QJsonObject o =
            QJsonDocument::fromJson(line.toUtf8()).object().value(QStringLiteral("probe")).toObject();
        if (o.isEmpty())
            continue;
        p.longestMs = o.value(QStringLiteral("longestMs")).toDouble();
        p.medianMs = o.value(QStringLiteral("medianMs")).toDouble();
        p.queries = o.value(QStringLiteral("queries")).toInt();
        p.readings = o.value(QStringLiteral("readings")).toInt();
    }
    if (p.longestMs < 0)
        p.why = QStringLiteral("the reader printed no probe");
    return p;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    int seconds = 30;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--seconds")
            seconds = std::max(5, QByteArray(argv[i + 1]).toInt());
    ScreenReaderRig rig;
    if (const QString missing = rig.missingTools(); !missing.isEmpty()) {
        std::fprintf(stderr, "bench_ScreenReaderStall: missing %s (scripts/setup installs them)\n",
                     qPrintable(missing));
        return 1;
    }
    const Probe floor = probe(rig, {}, seconds);
    const Probe late = probe(rig, {QStringLiteral("--fault-late"), QStringLiteral("400")}, seconds);
    for (const Probe* p : {&floor, &late})
        if (!p->why.isEmpty())
            std::fprintf(stderr, "bench_ScreenReaderStall: %s\n", qPrintable(p->why));
    std::printf(
        "%d / %d queries, %d / %d readings seen; median answer %.1f / %.1f ms (prompt / late meter)\n",
        floor.queries, late.queries, floor.readings, late.readings, floor.medianMs, late.medianMs);
    const bool measured = floor.longestMs >= 0 && late.longestMs >= 0;
    std::printf(
        "RESULT|%s|< 50 ms|%s|%s|%s|%s\n",
        qPrintable(QStringLiteral("a %1 s run, the meter 400 ms late over a pty: longest answer to an AT-SPI "
                                  "query of the display, one every 50 ms (floor: a prompt meter)")
                       .arg(seconds)),
        qPrintable(measured ? millis(late.longestMs, 1) : QStringLiteral("not measured")),
        measured && late.longestMs < 50.0 ? "pass" : "short",
        qPrintable(measured ? millis(floor.longestMs, 1) : QStringLiteral("-")),
        measured && floor.longestMs > 0
            ? qPrintable(QString::number(late.longestMs / floor.longestMs, 'f', 2))
            : "-");
    std::fflush(stdout);
    return measured ? 0 : 1;
}
