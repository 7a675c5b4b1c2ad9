#pragma once

// Reads a PDF the program wrote back with poppler's tools: its text in layout order and whether
// it renders.

#include <QDir>
#include <QImage>
#include <QProcess>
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

} // namespace ReportPdf
