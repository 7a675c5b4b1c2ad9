#pragma once

#include <QString>

// Where the trace records live: [Records] of QTV-5170.ini. The local SQLite file by default, or a
// PostgreSQL server that several benches share. No password is ever kept here: libpq finds it on
// its own (~/.pgpass, PGPASSFILE, a service file).
struct RecordsConfig {
    enum class Store { Local, PostgreSql };

    Store store = Store::Local;                   // Store: "local" or "postgresql"
    QString host;                                 // Host; empty: libpq's default (PGHOST or the local socket)
    int port = 5432;                              // Port
    QString database = QStringLiteral("qtv5170"); // Database
    QString user;                                 // User; empty: libpq's default (PGUSER or the login name)
    QString sslMode = QStringLiteral("prefer");   // SslMode: disable, allow, prefer, require, ...
    QString service;                              // Service: a name of pg_service.conf, instead of the above
    QString station;                              // Station: this bench's name; empty: the host name
    int connectTimeoutSec = 3;                    // ConnectTimeout: bounds the wait for an absent server
    // StatementTimeout: bounds every statement and every lock wait on the server, so that a table
    // held by another session or a hung backend ends a save or a load with a message.
    int statementTimeoutSec = 5;

    // The station written on this bench's records.
    QString stationName() const;
    // The server as the messages name it: "user@host:port/database" (never a password).
    QString serverName() const;

    static QString storeName(Store value);
    static RecordsConfig load(const QString& iniPath);
    // Writes the [Records] keys only; tells whether the file was written.
    bool save(const QString& iniPath) const;

    bool operator==(const RecordsConfig&) const = default;
};
