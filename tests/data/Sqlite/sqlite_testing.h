#pragma once

// Looks into database files without the access layer: straight through
// SQLite's own interface, or through the sqlite3 program.
#include <QProcess>
#include <QStringList>

#include <sqlite3.h>

#include <string>
#include <vector>

namespace Tarnwick::Test {

// Every row of the query, its cells as SQLite gives them as text ("NULL" for
// NULL) joined by "|". Empty when the file cannot be read.
inline std::vector<std::string> queryRows(const std::string& file, const std::string& sql)
{
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                if (c) row += "|";
                const auto* text = sqlite3_column_text(statement, c);
                row += text ? std::string(reinterpret_cast<const char*>(text),
                                          static_cast<size_t>(sqlite3_column_bytes(statement, c)))
                            : "NULL";
            }
            rows.push_back(row);
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// Column 0 of the query's first row as a double (NaN without a row).
inline double queryDouble(const std::string& file, const std::string& sql)
{
    double value = 0.0 / 0.0;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            value = sqlite3_column_double(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return value;
}

// Runs statements on the file directly (fixtures the layer would not make).
inline bool execDirect(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The sqlite3 program's standard output for one command on the file, split
// into lines. Empty when the program cannot be run.
inline std::vector<std::string> cliLines(const std::string& file, const std::string& command)
{
    QProcess cli;
    cli.start("sqlite3", {"-batch", QString::fromStdString(file), QString::fromStdString(command)});
    std::vector<std::string> lines;
    if (!cli.waitForStarted(10000) || !cli.waitForFinished(30000)) return lines;
    for (const auto& line : QString::fromUtf8(cli.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        lines.push_back(line.toStdString());
    return lines;
}

}  // namespace Tarnwick::Test
