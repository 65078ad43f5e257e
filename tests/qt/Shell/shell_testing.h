#pragma once

// What the tests of the shell windows share: the launch recorder, merges
// written into data roots of their own, and a look at a window saved as a
// PNG.

#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/qt/Shared/launch_recorder_testing.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QSize>
#include <QThread>
#include <QWidget>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {

// The launcher tool tests still name the launch recorder by its older names.
using Start = Launch;
using StandIn = LaunchRecorder;

// A data root in a temporary folder, with merges written into it.
class FixtureRoot {
public:
    FixtureRoot() : m_root(QDir(m_dir.path()).canonicalPath().toStdString()) {}
    const std::string& root() const { return m_root; }
    std::string merge(const std::string& name) const { return m_root + "/Merges/" + name; }

    // A merge folder with a description of the given values; `described`
    // false leaves the description file out.
    std::string merge_add(const std::string& name, const std::map<std::string, std::string>& values,
                          bool described = true) const
    {
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        const std::string folder = merge(name);
        fs.dir_create(folder);
        if (described) {
            auto record = std::make_shared<DataStore>();
            for (const auto& [k, v] : values) record->value_set(k, v);
            fs.dataStore_save(folder + "/Description.file", record);
        }
        return folder;
    }
    void text_save(const std::string& path, const std::vector<std::string>& lines) const
    {
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        fs.dir_create(QFileInfo(QString::fromStdString(path)).path().toStdString());
        fs.text_save(path, lines);
    }

private:
    QTemporaryDir m_dir;
    std::string m_root;
};

// The data roots of one test; the list is put back afterwards.
class RootsScope {
public:
    explicit RootsScope(const std::vector<std::string>& roots) : m_before(VelmoraAppData::instance().pathList_get())
    {
        VelmoraAppData::instance().pathList_set(roots);
    }
    ~RootsScope() { VelmoraAppData::instance().pathList_set(m_before); }

private:
    std::vector<std::string> m_before;
};

// Saves a look at a window when VELMORA_SCREENSHOT_DIR names a folder.
inline void screenshot(QWidget* widget, const char* name, QSize size = QSize())
{
    const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    if (size.isValid()) widget->resize(size);
    widget->show();
    QApplication::processEvents();
    widget->grab().save(QString(dir) + "/" + name + ".png");
}

}  // namespace Tarnwick::Test
