#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace Tarnwick {

// Every file and folder dialog of the process, all opening in one remembered
// folder: the folder of the user's last choice in any window (the home folder
// at start). Each change is also written to the setting "CurrentPath" and
// synced at once; the setting is never read back. The dialogs are the ones of
// `AskUser`. GUI thread only.
class Tools_Path {
public:
    // The process-wide object, made on first use.
    static Tools_Path& currentPath();

    // A folder: the chosen one when it exists, else empty (remembered folder
    // kept).
    static QString getPath(const QString& caption);
    // `extensionOrFilter` "csv", "png" or "sgy" picks a ready filter; any
    // other text is the filter itself.
    static QString getOpenFileName(QWidget* parent, const QString& caption, const QString& extensionOrFilter);
    // Remembers the folder of the first file chosen.
    static QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& extensionOrFilter);
    // The name with the extension applied (unchanged for an empty one, or
    // without `applyExtension`); the filter only for "csv", "png" and "sgy".
    static QString getSaveFileName(QWidget* parent, const QString& caption, const QString& extension,
                                   bool applyExtension = true);

    // Remembers the folder of a chosen file: everything before its last "/"
    // when that is not the first character.
    void rememberFileFolder(const QString& file);
    void setPath(const QString& folder);

    QString m_currentPath;

private:
    Tools_Path();
};

}  // namespace Tarnwick
