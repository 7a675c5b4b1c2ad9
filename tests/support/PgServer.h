#pragma once

#include "records/data/RecordsConfig.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

#include <unistd.h>

// A PostgreSQL server of Debian's postgresql package, made with initdb in a temporary folder and
// run with pg_ctl on a free TCP port of 127.0.0.1, for one test or benchmark. The server refuses to
// run as root, so as root (CI) it runs as the user nobody. It asks for a password
// (scram-sha-256); the client finds it in the .pgpass file that PGPASSFILE names.
class PgServer {
public:
    static constexpr const char* user = "qtvbench";
    static constexpr const char* password = "Pw-7zq!x9-only-in-pgpass";
    static constexpr const char* database = "qtvrecords";

    PgServer() = default;
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;
    ~PgServer() { stop(); }

    // The folder of the server programs (initdb, pg_ctl) of the newest version installed.
    static QString binDir()
    {
        const QStringList versions =
            QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QString best;
        int bestVersion = 0;
        for (const QString& v : versions) {
            if (v.toInt() > bestVersion &&
                QFile::exists(QStringLiteral("/usr/lib/postgresql/%1/bin/initdb").arg(v))) {
                bestVersion = v.toInt();
                best = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(v);
            }
        }
        return best;
    }

    // Makes the cluster and its database, starts the server and sets PGPASSFILE for this process
    // (and its children). False with the reason in error() on failure.
    bool start()
    {
        if (bin_.isEmpty())
            bin_ = binDir();
        if (bin_.isEmpty())
            return fail(QStringLiteral("no PostgreSQL server programs under /usr/lib/postgresql "
                                       "(scripts/setup installs the postgresql package)"));
        if (!dir_.isValid())
            return fail(QStringLiteral("no temporary folder"));
        const QString pg = dir_.filePath(QStringLiteral("pg"));
        QDir().mkpath(pg);
        QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ExeGroup | QFile::ExeOther);
        const QString pwfile = pg + QStringLiteral("/pw");
        {
            QFile f(pwfile);
            if (!f.open(QIODevice::WriteOnly))
                return fail(QStringLiteral("cannot write %1").arg(pwfile));
            f.write(password);
            f.write("\n");
        }
        if (geteuid() == 0 &&
            !run(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("nobody"), pg}))
            return false;
        if (!runServerTool(QStringLiteral("initdb"),
                           {QStringLiteral("-D"), dataDir(), QStringLiteral("-U"), QString::fromLatin1(user),
                            QStringLiteral("--auth=scram-sha-256"), QStringLiteral("--pwfile=") + pwfile,
                            QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-locale")}))
            return false;
        QFile::remove(pwfile);

        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return fail(QStringLiteral("no free port"));
        port_ = probe.serverPort();
        probe.close();

        pgpass_ = dir_.filePath(QStringLiteral("pgpass"));
        {
            QFile f(pgpass_);
            if (!f.open(QIODevice::WriteOnly))
                return fail(QStringLiteral("cannot write %1").arg(pgpass_));
            f.write(QStringLiteral("127.0.0.1:%1:*:%2:%3\n")
                        .arg(port_)
                        .arg(QString::fromLatin1(user), QString::fromLatin1(password))
                        .toUtf8());
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
        qputenv("PGPASSFILE", pgpass_.toLocal8Bit());
        if (!resume())
            return false;

        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("pgserver-admin"));
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(port_);
        db.setDatabaseName(QStringLiteral("postgres"));
        db.setUserName(QString::fromLatin1(user));
        bool made = false;
        if (db.open()) {
            QSqlQuery q(db);
            made = q.exec(QStringLiteral("create database %1").arg(QString::fromLatin1(database)));
            if (!made)
                error_ = q.lastError().text();
        } else {
            error_ = db.lastError().text();
        }
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("pgserver-admin"));
        started_ = made;
        return made;
    }

    // Starts the server again after pause().
    bool resume()
    {
        return runServerTool(
            QStringLiteral("pg_ctl"),
            {QStringLiteral("-D"), dataDir(), QStringLiteral("-l"), dir_.filePath(QStringLiteral("pg/log")),
             QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-o"),
             QStringLiteral("-p %1 -c listen_addresses=127.0.0.1 -c unix_socket_directories=''").arg(port_),
             QStringLiteral("start")});
    }

    // Stops the server at once, as a crash or a pulled plug would (its clients are cut off).
    bool pause()
    {
        return runServerTool(QStringLiteral("pg_ctl"),
                             {QStringLiteral("-D"), dataDir(), QStringLiteral("-m"),
                              QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")});
    }

    void stop()
    {
        if (!started_)
            return;
        started_ = false;
        runServerTool(QStringLiteral("pg_ctl"),
                      {QStringLiteral("-D"), dataDir(), QStringLiteral("-m"), QStringLiteral("fast"),
                       QStringLiteral("-w"), QStringLiteral("stop")});
    }

    // The [Records] settings of a bench that keeps its records on this server.
    RecordsConfig config(const QString& station = QStringLiteral("bench-A")) const
    {
        RecordsConfig c;
        c.store = RecordsConfig::Store::PostgreSql;
        c.host = QStringLiteral("127.0.0.1");
        c.port = port_;
        c.database = QString::fromLatin1(database);
        c.user = QString::fromLatin1(user);
        c.sslMode = QStringLiteral("disable");
        c.station = station;
        return c;
    }

    int port() const { return port_; }
    QString pgpassFile() const { return pgpass_; }
    QString error() const { return error_; }

private:
    QString dataDir() const { return dir_.filePath(QStringLiteral("pg/data")); }

    bool fail(const QString& why)
    {
        error_ = why;
        return false;
    }

    bool run(const QString& program, const QStringList& args)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        // A folder the server's user may enter: the tools refuse a working folder they cannot see.
        p.setWorkingDirectory(dir_.filePath(QStringLiteral("pg")));
        p.start(program, args);
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return fail(program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                        QString::fromLocal8Bit(p.readAll()));
        return true;
    }

    bool runServerTool(const QString& tool, const QStringList& args)
    {
        const QString program = bin_ + QLatin1Char('/') + tool;
        if (geteuid() == 0)
            return run(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("nobody"),
                                                              QStringLiteral("--"), program} +
                                                      args);
        return run(program, args);
    }

    QTemporaryDir dir_;
    QString bin_;
    QString pgpass_;
    QString error_;
    int port_ = 0;
    bool started_ = false;
};
