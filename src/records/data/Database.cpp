#include "records/data/Database.h"

#include "core/CoreContext.h"
#include "records/data/Statements.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QVariant>

namespace Database {

namespace {

// Runs a statement that needs no bound value and finishes it at once (a PRAGMA left open would
// keep a statement in progress and make later commits fail).
bool runPlain(const QSqlDatabase& db, const QString& statement, QSqlError* error,
              QString* firstValue = nullptr)
{
    QSqlQuery query(db);
    if (!query.exec(statement)) {
        if (error)
            *error = query.lastError();
        return false;
    }
    if (firstValue && query.next())
        *firstValue = query.value(0).toString();
    query.finish();
    return true;
}

QString failure(const QString& file, const QString& what, const QSqlError& error)
{
    const QString reason = error.text().trimmed();
    return QStringLiteral("The database %1 %2%3")
        .arg(QDir::toNativeSeparators(file), what,
             reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
}

} // namespace

QString open(CoreContext& ctx)
{
    if (ctx.dbConnection.isEmpty())
        ctx.dbConnection = QString::fromLatin1(defaultConnection);
    return open(ctx.databaseFile(), ctx.dbConnection);
}

QString open(const QString& file, const QString& connection)
{
    close(connection);
    const QFileInfo info(file);
    if (info.exists() && !info.isFile())
        return QStringLiteral("The database %1 is not a file").arg(QDir::toNativeSeparators(file));

    QString reason;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
        QSqlError error;
        QString mode;
        // Everything is checked before anything is changed: a file that is refused is left as it
        // was (no journal mode switched, no table added).
        struct Table {
            const char* name;
            const char* create;
            const char* probe; // fails when a column is missing
        };
        static constexpr Table tables[] = {
            {"datatemp", Statements::CreateDataTemp,
             "select SeqNo,RecTime,PVal,SVal,Reason,Comment,TimeTick,DiffLastTime from datatemp limit 0"},
            {"datamain", Statements::CreateDataMain,
             "select RecNo,StartTime,EndTime,Comment,PUnit,SUnit,RecStyle from datamain limit 0"},
            {"datadetail", Statements::CreateDataDetail,
             "select recno,SeqNo,RecTime,PVal,SVal,Reason,Comment,TimeTick,DiffLastTime from datadetail "
             "limit 0"},
        };
        bool present[3] = {false, false, false};
        if (!db.open()) {
            reason = failure(file, QStringLiteral("cannot be opened"), db.lastError());
        } else {
            // The first statement is where SQLite notices that the file is no database.
            QSqlQuery names(db);
            if (!names.exec(QStringLiteral("select lower(name) from sqlite_master where type='table'"))) {
                reason = failure(file, QStringLiteral("cannot be used"), names.lastError());
            } else {
                while (names.next()) {
                    const QString name = names.value(0).toString();
                    for (int t = 0; t < 3; ++t)
                        present[t] = present[t] || name == QLatin1String(tables[t].name);
                }
            }
            names.finish();
        }
        for (int t = 0; reason.isEmpty() && t < 3; ++t) {
            // A file made by someone else may hold tables of these names with other columns.
            if (present[t] && !runPlain(db, QString::fromUtf8(tables[t].probe), &error))
                reason = failure(file, QStringLiteral("has tables of another layout"), error);
        }
        if (reason.isEmpty()) {
            if (!runPlain(db, QStringLiteral("PRAGMA journal_mode=WAL"), &error, &mode) ||
                !runPlain(db, QStringLiteral("PRAGMA synchronous=FULL"), &error))
                reason = failure(file, QStringLiteral("cannot be used"), error);
        }
        for (int t = 0; reason.isEmpty() && t < 3; ++t) {
            if (!present[t] && !runPlain(db, QString::fromUtf8(tables[t].create), &error))
                reason = failure(file, QStringLiteral("has no usable tables"), error);
        }
    }
    if (!reason.isEmpty())
        close(connection);
    return reason;
}

void close(const QString& connection)
{
    if (!QSqlDatabase::contains(connection))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

QString connectionName(const CoreContext& ctx)
{
    return ctx.dbConnection.isEmpty() ? QString::fromLatin1(defaultConnection) : ctx.dbConnection;
}

QSqlDatabase connection(const CoreContext& ctx)
{
    return QSqlDatabase::database(connectionName(ctx), false);
}

QString errorText(const QSqlError& error)
{
    QString number = error.nativeErrorCode();
    if (number.isEmpty())
        number = QString::number(int(error.type()));
    QString text = error.databaseText();
    if (text.isEmpty())
        text = error.text();
    return number + QLatin1Char(':') + text;
}

QString reasonText(const QSqlError& error)
{
    bool numbered = false;
    const int code = error.nativeErrorCode().toInt(&numbered) & 0xff;
    QString words;
    if (numbered) {
        switch (code) {
        case 5: // SQLITE_BUSY
        case 6: // SQLITE_LOCKED
            words = QStringLiteral("another program holds a lock on the database");
            break;
        case 8: // SQLITE_READONLY
            words = QStringLiteral("the database cannot be written");
            break;
        case 10: // SQLITE_IOERR
            words = QStringLiteral("the disk reported an error");
            break;
        case 13: // SQLITE_FULL
            words = QStringLiteral("the disk is full");
            break;
        case 14: // SQLITE_CANTOPEN
            words = QStringLiteral("the database file cannot be opened");
            break;
        default:
            break;
        }
    }
    const QString engine = errorText(error);
    return words.isEmpty() ? engine : words + QStringLiteral(" (") + engine + QLatin1Char(')');
}

bool run(QSqlQuery& query, const char* statement, const QVariantList& values, QSqlError* error)
{
    if (!query.prepare(QString::fromUtf8(statement))) {
        if (error)
            *error = query.lastError();
        return false;
    }
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        if (error)
            *error = query.lastError();
        return false;
    }
    return true;
}

QVariant scalar(const QSqlDatabase& db, const char* statement, const QVariantList& values, QSqlError* error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!run(query, statement, values, error))
        return {};
    QVariant value;
    if (query.next())
        value = query.value(0);
    query.finish();
    return value;
}

Transaction::Transaction(QSqlDatabase db)
    : db_(std::move(db))
{
    begun_ = db_.isOpen() && db_.transaction();
    if (!begun_)
        error_ = db_.lastError();
}

Transaction::~Transaction()
{
    if (begun_ && !done_)
        db_.rollback();
}

bool Transaction::commit()
{
    if (!begun_ || done_)
        return false;
    done_ = true;
    if (db_.commit())
        return true;
    error_ = db_.lastError();
    db_.rollback();
    return false;
}

} // namespace Database
