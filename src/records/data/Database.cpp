#include "records/data/Database.h"

#include "core/CoreContext.h"
#include "records/data/Statements.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QVariant>

#include <iterator>
#include <sqlite3.h>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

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

// A second hold on an open database that no stray close() in this process can drop. SQLite's
// locks are POSIX record locks, which belong to the process: closing any descriptor of the file
// (a dialog that sniffs it, a library that reads it) drops them all, and another client, such as
// sqlite3's .backup, then takes the file for unused and deletes the live WAL as it leaves. An
// open-file-description lock belongs to its own descriptor alone. Held as a read lock on SQLite's
// shared-lock bytes, it keeps other clients from the exclusive lock they need to delete the WAL or
// change the journal mode, and lets readers and writers through as before (WAL writers lock in
// the -shm file). One per file, counted over the connections of this process; the process-wide
// table matches Qt's own table of connections.
struct Hold {
    int fd = -1;
    int users = 0;
};

#ifdef Q_OS_LINUX
bool setHold(int fd, short type);
#endif

// The record-job worker and the meter thread open their own connections: the tables below are
// the process's, so they are changed under this lock.
QMutex& holdLock()
{
    static QMutex lock;
    return lock;
}

QHash<QString, Hold>& holdTable()
{
    static QHash<QString, Hold> table;
    return table;
}

// When the application ends, the holds go before Qt closes the connections that are still open:
// SQLite can then check the WAL in and delete it as it closes. The descriptors are left to the
// process's end (closing one would drop SQLite's own locks).
void releaseHolds()
{
#ifdef Q_OS_LINUX
    const QMutexLocker locker(&holdLock());
    for (const Hold& h : std::as_const(holdTable())) {
        if (h.fd >= 0)
            setHold(h.fd, F_UNLCK);
    }
#endif
}

QHash<QString, Hold>& holds()
{
    // Post routines run in the reverse order of their adding: this one before Qt's own.
    static const bool registered = [] {
        qAddPostRoutine(releaseHolds);
        return true;
    }();
    Q_UNUSED(registered);
    return holdTable();
}

// The file each holding connection holds.
QHash<QString, QString>& holders()
{
    static QHash<QString, QString> table;
    return table;
}

#ifdef Q_OS_LINUX
// SQLite's lock bytes (os_unix.c): the shared range starts two bytes after the pending byte at
// 1 GiB and is 510 bytes long.
constexpr off_t sharedFirst = 0x40000000 + 2;
constexpr off_t sharedSize = 510;

bool setHold(int fd, short type)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = sharedFirst;
    lock.l_len = sharedSize;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}
#endif

// Taken once SQLite has set the journal mode (which needs the exclusive lock this hold keeps
// from everybody, this process included).
void hold(const QString& connection, const QString& file)
{
#ifdef Q_OS_LINUX
    const QString key = QFileInfo(file).canonicalFilePath();
    if (key.isEmpty())
        return;
    const QMutexLocker locker(&holdLock());
    holders().insert(connection, key);
    Hold& h = holds()[key];
    if (h.users++ > 0)
        return;
    h.fd = ::open(QFile::encodeName(key).constData(), O_RDONLY | O_CLOEXEC);
    // Without the hold SQLite's own locks still work; the descriptor is kept all the same, since
    // closing it now would drop them.
    if (h.fd >= 0)
        setHold(h.fd, F_RDLCK);
#else
    Q_UNUSED(connection);
    Q_UNUSED(file);
#endif
}

// Gives the hold back before the last connection closes (so that SQLite can check the WAL in and
// delete it). Returns the descriptor to close once SQLite has closed its own, or -1.
int unhold(const QString& connection)
{
#ifdef Q_OS_LINUX
    const QMutexLocker locker(&holdLock());
    const QString key = holders().take(connection);
    auto it = holds().find(key);
    if (key.isEmpty() || it == holds().end() || --it->users > 0)
        return -1;
    const int fd = it->fd;
    holds().erase(it);
    if (fd >= 0)
        setHold(fd, F_UNLCK);
    return fd;
#else
    Q_UNUSED(connection);
    return -1;
#endif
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
            {"tempsaved", Statements::CreateTempSaved,
             "select RecNo,Samples,SeqNo,RecTime,PVal,SVal,TimeTick from tempsaved limit 0"},
            {"tracememo", Statements::CreateTraceMemo,
             "select Memo,SeqNo,RecTime,PVal,TimeTick from tracememo limit 0"},
        };
        constexpr int tableCount = int(std::size(tables));
        bool present[tableCount] = {};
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
                    for (int t = 0; t < tableCount; ++t)
                        present[t] = present[t] || name == QLatin1String(tables[t].name);
                }
            }
            names.finish();
        }
        for (int t = 0; reason.isEmpty() && t < tableCount; ++t) {
            // A file made by someone else may hold tables of these names with other columns.
            if (present[t] && !runPlain(db, QString::fromUtf8(tables[t].probe), &error))
                reason = failure(file, QStringLiteral("has tables of another layout"), error);
        }
        if (reason.isEmpty()) {
            if (!runPlain(db, QStringLiteral("PRAGMA journal_mode=WAL"), &error, &mode) ||
                !runPlain(db, QStringLiteral("PRAGMA synchronous=FULL"), &error))
                reason = failure(file, QStringLiteral("cannot be used"), error);
        }
        for (int t = 0; reason.isEmpty() && t < tableCount; ++t) {
            if (!present[t] && !runPlain(db, QString::fromUtf8(tables[t].create), &error))
                reason = failure(file, QStringLiteral("has no usable tables"), error);
        }
        // After the probes: on a table of another layout the index would fail for the wrong reason.
        if (reason.isEmpty() && !runPlain(db, QString::fromUtf8(Statements::CreateTempReasonIndex), &error))
            reason = failure(file, QStringLiteral("has no usable tables"), error);
    }
    if (!reason.isEmpty()) {
        close(connection);
        return reason;
    }
    hold(connection, file);
    return reason;
}

void close(const QString& connection)
{
    if (!QSqlDatabase::contains(connection))
        return;
    int fd = -1;
    {
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        fd = unhold(connection);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
#ifdef Q_OS_LINUX
    if (fd >= 0)
        ::close(fd);
#endif
}

QString connectionName(const CoreContext& ctx)
{
    return ctx.dbConnection.isEmpty() ? QString::fromLatin1(defaultConnection) : ctx.dbConnection;
}

QSqlDatabase connection(const CoreContext& ctx)
{
    return QSqlDatabase::database(connectionName(ctx), false);
}

sqlite3* nativeHandle(const QSqlDatabase& db)
{
    if (!db.isOpen() || db.driver() == nullptr)
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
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

Transaction::Transaction(QSqlDatabase db, bool immediate)
    : db_(std::move(db))
{
    if (immediate && nativeHandle(db_) != nullptr) {
        // Qt's driver only knows a deferred BEGIN; its COMMIT and ROLLBACK fit either.
        QSqlQuery begin(db_);
        begun_ = begin.exec(QStringLiteral("BEGIN IMMEDIATE"));
        if (!begun_)
            error_ = begin.lastError();
        begin.finish();
        return;
    }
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
