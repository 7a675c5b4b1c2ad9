#pragma once

#include <QAbstractFileIconProvider>
#include <QString>

#include <functional>

class QWidget;

// The file-open and file-save dialogs of the program go through this, so a test can choose the
// file. An empty result means the user cancelled.
//
// The dialogs are Qt's own with NameOnlyIconProvider: nothing in this process may open and close
// QTV5170.db (or its -wal, -shm files) behind SQLite's back, because closing any descriptor of a
// file drops every POSIX lock the process holds on it, SQLite's included. Qt's default icon
// provider and the desktop's native dialogs read each listed file to guess its type.
struct FileDialogs {
    enum class Mode { Open, Save };
    using Choose =
        std::function<QString(QWidget* parent, Mode mode, const QString& title, const QString& folder,
                              const QString& fileName, const QString& filter)>;
    Choose choose;

    // filter in Qt's form ("QTV-5170 (*.Log)"; several separated by ";;").
    QString open(QWidget* parent, const QString& title, const QString& folder, const QString& filter) const;
    QString save(QWidget* parent, const QString& title, const QString& folder, const QString& fileName,
                 const QString& filter) const;
};

// Icons and type names from a file's name and kind alone: no file is opened to look at it.
class NameOnlyIconProvider : public QAbstractFileIconProvider {
public:
    NameOnlyIconProvider();
    QIcon icon(IconType type) const override;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
};
