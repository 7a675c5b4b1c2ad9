#pragma once

#include <QString>

#include <array>

// Where the I/O objects find the meter: the serial port table and the GPIB interface, kept in
// QTV-5170.ini beside the operation file.
struct IoConfig {
    enum class GpibInterface { LibGpib, PrologixSerial, PrologixTcp, Virtual };

    // Device name or path of serial port numbers 1 to 4 ([Serial] Port1 ... Port4).
    std::array<QString, 4> serialPorts = defaultSerialPorts();

    // [GPIB] Interface: "libgpib", "prologix-serial", "prologix-tcp" or "virtual".
    GpibInterface gpibInterface = GpibInterface::LibGpib;
    int gpibBoard = 0;                                  // [GPIB] Board, for libgpib
    QString prologixDevice;                             // [GPIB] Device, for prologix-serial
    QString prologixHost = QStringLiteral("127.0.0.1"); // [GPIB] Host, for prologix-tcp
    int prologixPort = 1234;                            // [GPIB] Port, for prologix-tcp
    // [GPIB] Library: file name or path of the ib* library for libgpib; empty means the system's
    // own ("gpib" / libgpib.so.0, or the NI-488.2 library on Windows).
    QString gpibLibrary;

    // [IO] TimeoutMs: the bound of every read and write.
    int timeoutMs = 1000;

    // The folder of the file the table was loaded from (not stored in it). A device path written
    // relative ("../links/meter", "./ttyV0") names a file beside QTV-5170.ini, wherever the
    // program was started from.
    QString folder;
    // The device to open for a name in the table: a relative path taken from folder; a plain name
    // ("ttyUSB0", "COM1") or an absolute path as it stands.
    QString devicePath(const QString& name) const;

    static std::array<QString, 4> defaultSerialPorts();
    static QString interfaceName(GpibInterface value);
    static GpibInterface interfaceFromName(const QString& name, GpibInterface fallback);

    // Reads the file; missing or unusable keys keep their defaults. save writes all keys and
    // tells whether the file was written.
    static IoConfig load(const QString& iniPath);
    bool save(const QString& iniPath) const;
};
