#pragma once

#include <QString>

namespace AppFolder {

// Where the operation file, QTV-5170.ini, the database and the execution log live: the requested
// folder when one is given (made when missing), else the folder of the executable when it can be
// written and the program is not installed, else the per-user data folder (made when missing).
// Empty, with the reason in *error, when no such folder can be had.
QString resolve(const QString& requested, QString* error = nullptr);

// Whether the executable in exeFolder is an installed one: its desktop entry lies in
// ../share/applications, as `cmake --install` and the package put it. A build tree has none.
bool isInstalled(const QString& exeFolder);

// Whether a file can be created in the folder.
bool isWritableFolder(const QString& folder);

} // namespace AppFolder
