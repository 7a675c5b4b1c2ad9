#pragma once

#include <QString>

#include <memory>

class QLockFile;

// One program at a time on an application folder, so that two runs never write one working
// trace: QTV5170.lock in the folder, held for the life of the returned object. Null, with a
// message naming the folder and the process that holds it in *why, when another one does.
std::unique_ptr<QLockFile> lockAppFolder(const QString& folder, QString* why);
