#pragma once

// Reads a PDF the program wrote back with poppler's tools: its text in layout order and whether
// it renders.

#include <QDir>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace ReportPdf {

struct Result {
    QString text;
    int pages = 0;
    QString error;
};

inline Result read(const QString& file)
{
    Result result;
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0) {
        result.error =
            QStringLiteral("pdftotext failed: ") + QString::fromLocal8Bit(tool.readAllStandardError());
        return result;
    }
    result.text = QString::fromUtf8(tool.readAllStandardOutput());
    result.pages = int(result.text.count(u'\f'));
    return result;
}

// The first of parts not found after the one before it; empty when all are there in order.
inline QString missingInOrder(const QString& text, const QStringList& parts)
{
    qsizetype from = 0;
    for (const QString& part : parts) {
        const qsizetype at = text.indexOf(part, from);
        if (at < 0)
            return part;
        from = at + part.size();
    }
    return {};
}

// The first page renders to a picture that is not blank.
inline bool renders(const QString& file, const QString& folder)
{
    const QString prefix = QDir(folder).filePath(QStringLiteral("render"));
    QProcess tool;
    tool.start(QStringLiteral("pdftoppm"),
               {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("40"),
                QStringLiteral("-singlefile"), file, prefix});
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        return false;
    const QImage image(prefix + QStringLiteral(".png"));
    if (image.isNull())
        return false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128)
                return true;
        }
    }
    return false;
}

// The output of one of poppler's tools, empty when it failed.
inline QString toolOutput(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// One word as pdftotext -bbox places it (points, from the page's top left).
struct Word {
    int page = 0;
    QRectF box;
    QString text;
};

inline QList<Word> words(const QString& file)
{
    QList<Word> out;
    const QString html =
        toolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
    static const QRegularExpression token(QStringLiteral(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    int page = 0;
    for (auto it = token.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0) == QLatin1String("<page ")) {
            ++page;
            continue;
        }
        out.append({page,
                    QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                           QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())),
                    m.captured(5)});
    }
    return out;
}

// The first two words on one page whose boxes overlap (by more than a hair: adjacent boxes
// touch); empty when no two texts share a place.
inline QString overlap(const QList<Word>& all)
{
    for (qsizetype i = 0; i < all.size(); ++i) {
        for (qsizetype j = i + 1; j < all.size(); ++j) {
            if (all[i].page != all[j].page)
                continue;
            const QRectF common = all[i].box.intersected(all[j].box);
            if (common.width() > 0.5 && common.height() > 0.5)
                return QStringLiteral("\"%1\" and \"%2\" on page %3")
                    .arg(all[i].text, all[j].text)
                    .arg(all[i].page);
        }
    }
    return {};
}

// pdfinfo's fields ("Title", "Creator", …).
inline QMap<QString, QString> info(const QString& file)
{
    QMap<QString, QString> fields;
    const QStringList lines = toolOutput(QStringLiteral("pdfinfo"), {file}).split(u'\n');
    for (const QString& line : lines) {
        const qsizetype colon = line.indexOf(u':');
        if (colon > 0)
            fields.insert(line.left(colon), line.mid(colon + 1).trimmed());
    }
    return fields;
}

// The horizontal and vertical resolution of each picture on the pages (pdfimages -list).
inline QList<QPair<int, int>> picturePpi(const QString& file)
{
    QList<QPair<int, int>> out;
    const QStringList lines =
        toolOutput(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file}).split(u'\n');
    for (const QString& line : lines.mid(2)) {
        const QStringList f = line.split(u' ', Qt::SkipEmptyParts);
        if (f.size() >= 14)
            out.append({f[12].toInt(), f[13].toInt()});
    }
    return out;
}

} // namespace ReportPdf
