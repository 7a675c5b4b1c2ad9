#pragma once

#include "LineSplitter.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;
class QTimer;
class ReplyQueue;
class SimCore;

// The meter's serial link: a pseudo-terminal in raw mode with a symbolic link to its device.
// A hang-up closes the pty and removes the link; after the down time a new pty takes its place
// and the link points to it.
class PtyLink : public QObject {
    Q_OBJECT

public:
    PtyLink(SimCore& core, QString linkPath, QObject* parent = nullptr);
    ~PtyLink() override;

    // Opens the first pty and makes the link. Refuses to replace anything but a symbolic link.
    bool start(QString* error);
    // Closes the pty and removes the link if it is still ours.
    void stop();

private:
    bool openPty(QString* error);
    void closePty();
    void hangUp();
    void readMaster();
    void writeMaster(const QByteArray& bytes);
    void flushOutput();
    bool pointLink(QString* error);
    void removeLink();

    SimCore& core_;
    QString linkPath_;
    QString slavePath_;
    int master_ = -1;
    QSocketNotifier* readNotifier_ = nullptr;
    QSocketNotifier* writeNotifier_ = nullptr;
    QTimer* clientWatch_ = nullptr;
    static constexpr int clientWatchMs = 50;
    ReplyQueue* replies_ = nullptr;
    QByteArray output_;
    LineSplitter lines_;
    int commandsThisConnection_ = 0;
    bool hangingUp_ = false;
    int generation_ = 0; // bumped when the pty closes, so a hang-up planned for it lapses
    static constexpr int hangupGraceMs = 100;
};
