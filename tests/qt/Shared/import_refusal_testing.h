#pragma once

// Files a user picks by mistake for an import, and what a refused import
// must leave: the stored files byte for byte as they were.

#include "tests/tools/foldersnapshot.h"

#include <QFile>
#include <QString>

#include <map>
#include <string>

namespace Tarnwick::Test {

// A shot coordinate table: any text file that is neither a branch CSV nor
// a SegyDictXML file.
inline constexpr const char* kShotCoordinatesCsv =
    "ShotID,Easting,Northing,Elevation\n1001,500100.0,4200100.0,312.5\n1002,500150.0,4200100.0,313.0\n";
// Profile locations written with semicolons: not one line splits at commas.
inline constexpr const char* kSemicolonLocationsCsv = "Name;Easting;Northing;Elevation\nP1;1000;5000;10\n";

inline QString writeFixture(const QString& path, const std::string& text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(text.data(), qint64(text.size()));
    return path;
}

// Every stored file below the folder with its bytes, lock files and the
// history files (which a window may append to) left out.
inline std::map<std::string, std::string> storedBytes(const std::string& folder)
{
    std::map<std::string, std::string> files = folderBytes(folder);
    for (auto it = files.begin(); it != files.end();) {
        const std::string& name = it->first;
        const std::string history = "History.txt";
        const bool isHistory =
            name.size() >= history.size() && name.compare(name.size() - history.size(), history.size(), history) == 0;
        it = isHistory ? files.erase(it) : std::next(it);
    }
    return files;
}

}  // namespace Tarnwick::Test
