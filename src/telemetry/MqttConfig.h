#pragma once

#include <QString>

// The MQTT link of [MQTT] in QTV-5170.ini. Off unless a host is set. The password is never kept
// here, only the path of a file that holds it, so that the ini can be shown, copied and backed up.
struct MqttConfig {
    bool enabled = false;  // Enabled
    QString host;          // Host
    int port = 1883;       // Port (8883 is the usual one with TLS)
    bool tls = false;      // Tls
    QString caFile;        // CaFile: the CA certificate the broker's certificate is checked with
    QString user;          // User; empty: no login
    QString passwordFile;  // PasswordFile: its first line is the password
    QString clientId;      // ClientId; empty: "qtv5170-<station>-<pid>"
    QString topicPrefix;   // TopicPrefix; empty: "qtv5170/<station>"
    int keepAliveSec = 10; // KeepAlive: how soon the broker notices a dead link and sends the will

    bool active() const { return enabled && !host.trimmed().isEmpty(); }
    QString prefix(const QString& station) const;
    QString clientIdFor(const QString& station) const;
    // "host:port", with " (TLS)" when on; never a password.
    QString brokerName() const;

    // Reads the password file; false with the reason (never the password) when it cannot be read.
    bool readPassword(QString* password, QString* why) const;

    // Parses "HOST[:PORT]" of the logger's --mqtt; false when the port is not 1 to 65535.
    bool setBroker(const QString& hostPort);

    static MqttConfig load(const QString& iniPath);
    // Writes the [MQTT] keys only; tells whether the file was written.
    bool save(const QString& iniPath) const;

    bool operator==(const MqttConfig&) const = default;
};
