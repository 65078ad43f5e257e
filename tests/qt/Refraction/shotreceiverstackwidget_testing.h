#pragma once

// The stack picking window's test worlds: a merge with a delay-time model
// whose folder holds real stack stores, and a store that records what the
// window asks of it.

#include "qt/Refraction/shotreceiverstackwidget.h"

#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Stack/shotstationstackmanager.h"
#include "tests/data/Stack/geometrystack_testing.h"
#include "tests/tools/setup_saves.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace Tarnwick::Test {

// A merge of `shots` shots (IDs 1.., LineNumber 1 + r / perLine, Easting
// 100 r) and six stations (IDs 1001..), with a delay-time model "D" whose
// folder holds the stores.
struct StackWorld {
    StackWorld(const std::string& name, int32_t shots, int32_t perLine)
    {
        const std::string root = VelmoraAppData::instance().velmoraPath().text();
        testing::internal::CaptureStdout();
        {
            Program_Merge created(name, VelmoraAppData::data_root(root),
                                  geometryTable("Shot", shots, 1, perLine, [](int32_t r) { return 100.0 * r; },
                                                [](int32_t r) { return 5.0 * r; }),
                                  geometryTable("Station", 6, 1001, 3, [](int32_t r) { return 50.0 * r; },
                                                [](int32_t) { return 10.0; }));
        }
        merge = std::make_shared<Program_Merge>(name, VelmoraAppData::data_root(root), false, -9999);
        const RootPath folder = merge->path_delayTime("D");
        VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(folder));
        dt = std::make_shared<Model_DT>(folder, "D", merge->shot_table(), merge->station_table(),
                                        merge->model_grid());
        testing::internal::GetCapturedStdout();
    }

    // A store of `branches` branches: every stack a spike of height row + 1
    // at time 0 (sample 10 of 21), fold 30.
    void store(const std::string& name, int32_t branches)
    {
        testing::internal::CaptureStdout();
        ShotStationStackManagerV2 s(branches, merge->shot_table(), merge->station_table(),
                                    dt->path_ShotStationStacks(), name, -40.0f, 40.0f, 4.0f);
        for (int32_t b = 1; b <= branches; ++b)
            for (bool station : {false, true}) {
                const std::shared_ptr<Table> t = station ? s.station_table(b) : s.shot_table(b);
                const std::shared_ptr<Array_Float_2D> a = station ? s.station_stacks(b) : s.shot_stacks(b);
                t->column_set_float("StackFold", 30.0f);
                for (int64_t r = 0; r < t->row_count(); ++r) a->m_data[r][10] = float(r + 1);
            }
        VELMORA_SETUP(s.save());
        testing::internal::GetCapturedStdout();
    }

    std::string folder(const std::string& name) const { return dt->path_ShotStationStacks().text() + "/" + name; }

    std::shared_ptr<Program_Merge> merge;
    std::shared_ptr<Model_DT> dt;
};

inline std::unique_ptr<ShotReceiverStackWidget> openWindow(const StackWorld& w)
{
    testing::internal::CaptureStdout();
    auto window = std::make_unique<ShotReceiverStackWidget>(w.merge, w.dt, nullptr, nullptr);
    testing::internal::GetCapturedStdout();
    // Any finished job reloads the stacks, and other test processes' jobs
    // are heard on the same port (a reload while a test's message box is
    // open shows it again): the tests call the reactions themselves.
    QObject::disconnect(IPC_Receiver::instance(), &IPC_Receiver::ipc_jobfinished, window.get(),
                        &ShotReceiverStackWidget::handle_job_finished);
    return window;
}


inline double cell(const std::shared_ptr<Table>& t, int64_t row, const std::string& column)
{
    return t->getDouble(uint64_t(row), t->column_index(column, -1));
}

// A store of one or more branches over given tables that records every
// call the window makes (pickers, repairs, saves, table reads) in `log`,
// each entry followed by what `probe` says at that moment.
class RecordingStore : public StackPickingStore {
public:
    bool valid() const override { return true; }
    int32_t branchCount() const override { return branches; }
    std::shared_ptr<Table> branchTable(bool station, int32_t branch) override
    {
        note("table");
        return tableOf(station, branch);
    }
    std::shared_ptr<Table> storedTable(bool station, int32_t branch) override { return tableOf(station, branch); }
    std::shared_ptr<IndexSorter_Double_Double> sortOrder(bool, const std::string&, const std::string&) override
    {
        return nullptr;
    }
    std::shared_ptr<Gather> gatherColumn(bool, int32_t, const std::string&, const std::string&, int64_t) override
    {
        return nullptr;
    }
    std::shared_ptr<Gather> gatherGuideLine(bool, int32_t, const std::shared_ptr<Line>&, double) override
    {
        return nullptr;
    }
    std::shared_ptr<Gather> gatherSort(bool, int32_t, const std::shared_ptr<IndexSorter_Double_Double>&, int64_t,
                                       int64_t) override
    {
        return nullptr;
    }
    void storePicks(bool, int32_t, const std::shared_ptr<Gather>&, const std::string&) override {}
    bool columnSave(int32_t branch, const std::string& column) override
    {
        note("columnSave " + std::to_string(branch) + " " + column);
        return true;
    }
    bool tablesSave() override
    {
        note("tablesSave");
        return true;
    }
    void thresholdPicksByColumn(int32_t b, double f, int32_t mode, const std::string& g, const std::string& s,
                                const std::shared_ptr<StreamItemSequence>&) override
    {
        note(join("threshold column", b, f, mode, g, s));
    }
    void thresholdPicksByCount(int32_t b, double f, int32_t mode, const std::string& x, const std::string& y,
                               int32_t count, const std::shared_ptr<StreamItemSequence>&) override
    {
        note(join("threshold count", b, f, mode, x, y, count));
    }
    void nearestTimePicksByColumn(int32_t b, double t, int32_t mode, const std::string& g, const std::string& s,
                                  const std::shared_ptr<StreamItemSequence>&) override
    {
        note(join("nearest column", b, t, mode, g, s));
    }
    void nearestTimePicksByCount(int32_t b, double t, int32_t mode, const std::string& x, const std::string& y,
                                 int32_t count, const std::shared_ptr<StreamItemSequence>&) override
    {
        note(join("nearest count", b, t, mode, x, y, count));
    }
    void onsetPicksByColumn(int32_t b, double f, const std::string& g, const std::string& s,
                            const std::shared_ptr<StreamItemSequence>&) override
    {
        note(join("onset column", b, f, g, s));
    }
    void onsetPicksByCount(int32_t b, double f, const std::string& x, const std::string& y, int32_t count,
                           const std::shared_ptr<StreamItemSequence>&) override
    {
        note(join("onset count", b, f, x, y, count));
    }
    bool crossCorrelationPicks(int32_t b, double corner, const std::shared_ptr<StreamItemSequence>&) override
    {
        note(join("cross", b, corner));
        return true;
    }
    bool clipPicks(int32_t b, double bin, bool shots, bool stations, const std::string& column, double minimum,
                   double maximum) override
    {
        note(join("clip", b, bin, shots, stations, column, minimum, maximum));
        return true;
    }
    bool interpolatePicks(int32_t b, double bin, bool shots, bool stations, const std::string& column,
                          int32_t fold) override
    {
        note(join("interpolate", b, bin, shots, stations, column, fold));
        return true;
    }
    bool outlierAndSmoothPicks(int32_t b, double outlier, double smooth, double difference,
                               const std::string& column, int32_t count) override
    {
        note(join("outlier", b, outlier, smooth, difference, column, count));
        return true;
    }

    std::shared_ptr<Table> tableOf(bool station, int32_t branch)
    {
        const auto& m = station ? stations : shots;
        const auto it = m.find(branch);
        return it == m.end() ? nullptr : it->second;
    }
    void note(const std::string& what)
    {
        if (!recording) return;
        log.push_back(probe ? what + " | " + probe() : what);
    }
    template <class... T>
    static std::string join(const T&... parts)
    {
        std::ostringstream out;
        out.imbue(std::locale::classic());
        bool first = true;
        ((out << (first ? "" : " ") << parts, first = false), ...);
        return out.str();
    }
    // The log with runs of "table" entries made one.
    std::vector<std::string> steps() const
    {
        auto read = [](const std::string& e) { return e == "table" || e.rfind("table |", 0) == 0; };
        std::vector<std::string> v;
        for (const std::string& e : log)
            if (v.empty() || !read(e) || !read(v.back())) v.push_back(e);
        return v;
    }

    int32_t branches = 1;
    std::map<int32_t, std::shared_ptr<Table>> shots;
    std::map<int32_t, std::shared_ptr<Table>> stations;
    std::vector<std::string> log;
    std::function<std::string()> probe;
    bool recording = true;
};

}  // namespace Tarnwick::Test
