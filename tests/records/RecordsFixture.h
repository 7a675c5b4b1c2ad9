#pragma once

// A throw-away application folder with an open QTV5170.db, shared by the records tests. The data
// tests use it with CoreContext (no window), the window tests with AppContext.

#include "core/CoreContext.h"
#include "records/data/Database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include <memory>

template <class Context = CoreContext> struct BasicRecordsFixture {
    QTemporaryDir dir;
    std::unique_ptr<Context> ctx = std::make_unique<Context>();
    ManualClock clock;

    BasicRecordsFixture()
    {
        ctx->appFolder = dir.path();
        ctx->clock = &clock;
        ctx->dbConnection = QStringLiteral("records-test");
        ctx->Meter.sUnitPrimary = QStringLiteral("V");
        ctx->Meter.sUnitSecond = QStringLiteral("kHz");
        const QString reason = Database::open(*ctx);
        if (!reason.isEmpty())
            qFatal("%s", qPrintable(reason));
    }
    ~BasicRecordsFixture() { Database::close(ctx->dbConnection); }

    QSqlDatabase db() const { return Database::connection(*ctx); }

    // Runs SQL that the test needs (setting up rows, triggers); fails the test on error.
    void exec(const QString& sql, const QVariantList& values = {}) const
    {
        QSqlQuery q(db());
        QVERIFY2(q.prepare(sql), qPrintable(q.lastError().text()));
        for (const QVariant& v : values)
            q.addBindValue(v);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }

    // The rows of a select, each as its columns joined by '|'.
    QStringList rows(const QString& sql, const QVariantList& values = {}) const
    {
        QStringList out;
        QSqlQuery q(db());
        q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!q.exec())
            return {QStringLiteral("error: ") + q.lastError().text()};
        while (q.next()) {
            QStringList cols;
            for (int i = 0; i < q.record().count(); ++i)
                cols << q.value(i).toString();
            out << cols.join(QLatin1Char('|'));
        }
        return out;
    }

    // One working sample written directly.
    void addSample(int seqNo, const QString& recTime, const QString& pval, const QString& reason,
                   const QString& comment = QString(), const QString& sval = QStringLiteral("0 kHz"))
    {
        exec(QStringLiteral("insert into datatemp values (?,?,?,?,?,?,?,?)"),
             {seqNo, recTime, pval, sval, reason, comment, seqNo, seqNo == 0 ? 0 : 1});
    }
};

using RecordsFixture = BasicRecordsFixture<>;
