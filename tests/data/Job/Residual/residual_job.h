/*
 * Gives the residual statics tests a job that runs on a small survey in a temporary directory. A
 * test calls survey() first, which writes the SEG-Y file and its dictionary and stores both paths;
 * options() passes those paths to the job, job() builds it, and ready() also runs its set-up. The
 * free functions at the end stand apart from this path: they build pick tables row by row, so that
 * a test can hand a worker known picks instead of correlating traces.
 */
#pragma once

// A residual statics job over a survey of the test's own traces, and pick
// tables written by hand.

#include "data/Job/Residual/residualstatics_segy.h"
#include "data/Shared/datastore.h"
#include "data/Shared/disktable.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "tests/data/Job/Residual/residual_survey.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {

class ResidualJobTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, as path() needs the directory. A
    // derived fixture that overrides SetUp has to call this one before it writes a survey.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    std::string path(const std::string& name) const { return m_dir.filePath(QString::fromStdString(name)).toStdString(); }
    // Joins the "outpath" and "leName" values set in options(), so both places must change
    // together; the name is appended as it stands, with no separator.
    std::string out(const std::string& name) const { return path("out/run1") + name; }

    // Has to run before options(), job() or ready(), which read the two paths stored here.
    void survey(const std::vector<CmpTrace>& traces)
    {
        m_segy = path("cmp.sgy");
        m_dictionary = path("cmp.segy_csv");
        writeSurvey(m_segy, m_dictionary, traces);
    }
    std::shared_ptr<DataStore> options(const std::map<std::string, std::string>& extra = {}) const
    {
        auto o = std::make_shared<DataStore>();
        o->stringList_set("fileWidget", {m_segy});
        o->value_set("dictFile", m_dictionary);
        o->value_set("outpath", path("out"));
        o->value_set("leName", "run1");
        o->value_set("leMaxTime", "200");
        // Applied last, so an entry of the caller replaces a default: {"leMaxTime", "50"} wins
        // over the 200 above.
        for (const auto& [k, v] : extra) o->value_set(k, v);
        return o;
    }
    std::unique_ptr<ResidualStatics_Segy> job(const std::map<std::string, std::string>& extra = {},
                                              unsigned hardware = 4) const
    {
        auto j = std::make_unique<ResidualStatics_Segy>();
        j->record_replace(options(extra));
        // The thread count is captured by value because the job keeps the function after this call
        // has returned. A fixed count makes the split of bins over workers independent of the
        // machine.
        j->m_hardwareThreads = [hardware] { return hardware; };
        // With the pauses at zero the tests do not wait between steps.
        j->m_pauseAnalysisMs = 0;
        j->m_pauseMs = 0;
        j->m_xtermPauseMs = 0;
        j->m_finishOnDestroy = false;
        return j;
    }
    // A job whose set-up ran.
    std::unique_ptr<ResidualStatics_Segy> ready(const std::map<std::string, std::string>& extra = {}) const
    {
        auto j = job(extra);
        testing::internal::CaptureStdout();
        const bool ok = j->setup();
        testing::internal::GetCapturedStdout();
        // EXPECT and not ASSERT, since a gtest ASSERT can stand only in a function returning void;
        // the job is returned even when its set-up failed.
        EXPECT_TRUE(ok);
        return j;
    }

    QTemporaryDir m_dir;
    std::string m_segy;
    std::string m_dictionary;
};

// Three bins in one row, each with the traces (shot 1, station 10), (2, 11)
// and (3, 12): three shots and three stations.
inline std::vector<CmpTrace> threeByThree()
{
    std::vector<CmpTrace> traces;
    // The inline loop is the outer one, which keeps a bin's three traces together as a CMP-sorted
    // file needs. For k = 2 the trace is shot 3 at station 12, in all three bins.
    for (int32_t il = 1; il <= 3; ++il)
        for (int32_t k = 0; k < 3; ++k) traces.push_back({il, 1, 1 + k, 10 + k, 100.0});
    return traces;
}

struct PickColumn {
    const char* name;
    int32_t type;  // ColumnType
};

// A temporary disk table of the given columns and rows.
inline std::shared_ptr<DiskTable> pickTable(const std::vector<PickColumn>& columns,
                                            const std::vector<std::vector<double>>& rows)
{
    auto memory = std::make_shared<Table>("picks", 0);
    auto disk = std::make_shared<DiskTable>(VelmoraAppData::instance().scratch_path_create(), true);
    // Both tables get their columns in the same order, because the values below are written by
    // column position. On disk a column that is not Int32 becomes Float.
    for (const auto& c : columns) {
        memory->column_add(c.name, c.type);
        disk->column_add(c.name, c.type == ColumnType::Int32 ? DiskType::Int32 : DiskType::Float);
    }
    disk->construction_check();
    for (const auto& row : rows) {
        const uint64_t r = static_cast<uint64_t>(memory->addRow());
        // A row needs a value for each column, in column order. Float columns narrow the double,
        // so a pick of 57.3 is stored as 57.3f and expected values have to start from that.
        for (size_t c = 0; c < columns.size(); ++c) {
            if (columns[c].type == ColumnType::Int32)
                memory->putInt32(r, static_cast<int32_t>(c), static_cast<int32_t>(row[c]));
            else
                memory->putFloat(r, static_cast<int32_t>(c), static_cast<float>(row[c]));
        }
    }
    disk->table_append(memory);
    disk->header_save();
    return disk;
}

// Pilot picks: shot row, station row, bin x, bin y, offset, weight, pick.
inline std::shared_ptr<DiskTable> pilotPicks(const std::vector<std::vector<double>>& rows)
{
    // Example: {1, 1, 1, 0, 100, 1, 6.0} is a 6 ms pick of weight 1 at shot row 1, station row 1,
    // bin (1, 0), offset 100. Rows and bins count from 0, unlike the survey's point numbers.
    return pickTable({{"ShotRow", ColumnType::Int32},
                      {"StationRow", ColumnType::Int32},
                      {"BinX", ColumnType::Int32},
                      {"BinY", ColumnType::Int32},
                      {"Offset", ColumnType::Float},
                      {"Weight", ColumnType::Float},
                      {"Pick", ColumnType::Float}},
                     rows);
}

// NCOR picks: shot, station, bin x, bin y and offset of both traces, then
// weight and pick.
inline std::shared_ptr<DiskTable> ncorPicks(const std::vector<std::vector<double>>& rows)
{
    // Positions 0 to 4 describe the first trace, 5 to 9 the second, 10 is the weight and 11 the
    // pick. Tests that read picks by number rely on the same layout.
    return pickTable({{"ShotRow1", ColumnType::Int32},
                      {"StationRow1", ColumnType::Int32},
                      {"BinX1", ColumnType::Int32},
                      {"BinY1", ColumnType::Int32},
                      {"Offset1", ColumnType::Float},
                      {"ShotRow2", ColumnType::Int32},
                      {"StationRow2", ColumnType::Int32},
                      {"BinX2", ColumnType::Int32},
                      {"BinY2", ColumnType::Int32},
                      {"Offset2", ColumnType::Float},
                      {"Weight", ColumnType::Float},
                      {"Pick", ColumnType::Float}},
                     rows);
}

}  // namespace Tarnwick::Test
