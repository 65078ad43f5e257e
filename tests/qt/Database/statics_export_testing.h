#pragma once

// A statics export as the tests of the database menus see it: the folder
// the desktop is asked to open, and the export's files in it.

#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"

#include <QDesktopServices>
#include <QDir>
#include <QObject>
#include <QUrl>

#include <string>
#include <vector>

namespace Tarnwick::Test {

// Captures the folders the desktop is asked to open while it lives.
class OpenedFolders : public QObject {
    Q_OBJECT
public:
    OpenedFolders() { QDesktopServices::setUrlHandler("file", this, "open"); }
    ~OpenedFolders() override { QDesktopServices::unsetUrlHandler("file"); }
    std::vector<QUrl> m_urls;
public Q_SLOTS:
    void open(const QUrl& url) { m_urls.push_back(url); }
};

// The lines of one file of the export in `folder`, named after the export's
// stamp (the folder's own name).
inline std::vector<std::string> exportFile(const QString& folder, const QString& suffix, bool trim)
{
    std::vector<std::string> lines;
    VelmoraFileSystem::instance().text_read(
        VelmoraAppData::root_path_of((folder + "/" + QDir(folder).dirName() + suffix).toStdString()), lines, trim);
    return lines;
}

// The name the export gave a statics column, read from its legend: the
// entry line (after its 20-character lead) followed by the model line (any
// model when none is given) and the column line; the last such entry, empty
// when there is none.
inline std::string exportedName(const std::vector<std::string>& legend, const std::string& model,
                                const std::string& column)
{
    std::string name;
    for (size_t i = 0; i + 2 < legend.size(); ++i)
        if ((model.empty() || legend[i + 1] == "Model name: " + model) &&
            legend[i + 2] == "Statics column name: " + column)
            name = legend[i].substr(20);
    return name;
}

}  // namespace Tarnwick::Test
