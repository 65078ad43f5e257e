#pragma once

// The merge of the statics known answer (one shot, one station, delay-time
// model "dt") with its statics computed by the statics panel: "Statics_KA"
// is -12.667 ms at the shot and -25.333 ms at the station. The merge's own
// tables also hold "Statics_Shot", "StaticsTotal" and "statics_x", and a VNS
// model "VNS_A" has "Statics_VNS" in both its tables.

#include "data/Gather/stream.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "qt/Database/staticscomputationwidget.h"
#include "tests/qt/Database/statics_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/setup_saves.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace Tarnwick::Test {

struct TimeShiftMerge {
    StaticsMerge statics;
    std::shared_ptr<StreamSharedData> shared = std::make_shared<StreamSharedData>();
    int64_t shotID = 0;
    int64_t stationID = 0;

    TimeShiftMerge()
    {
        Program_Merge& m = *statics.merge;
        for (const char* name : {"Statics_Shot", "StaticsTotal", "statics_x"})
            for (const auto& t : {m.shot_table(), m.station_table()})
                VELMORA_SETUP(m.columns_write(t, {name}, [name](Table& table) { table.column_set_double(name, 1.0); }));
        computeKnownAnswer();
        const RootPath vns = m.path_VNS().child("VNS_A");
        QDir().mkpath(QString::fromStdString(vns.text()));
        QFile description(QString::fromStdString(vns.child(Hdr::DescriptionFile).text()));
        description.open(QIODevice::WriteOnly);
        description.close();
        for (const auto& t : {m.shot_table(), m.station_table()}) {
            auto copy = std::make_shared<Table>(t->m_name, t->row_count());
            const int32_t from = t->column_index(t->id_column_name(), -1);
            const int32_t id = copy->column_add(t->id_column_name(), ColumnType::Int64);
            const int32_t value = copy->column_add("Statics_VNS", ColumnType::Double);
            for (int64_t r = 0; r < t->row_count(); ++r) {
                copy->putInt64(uint64_t(r), id, t->getInt64(uint64_t(r), from));
                copy->putDouble(uint64_t(r), value, 7.0);
            }
            VELMORA_SETUP(TableFileManager(vns.child(t->m_name + "Table"), t->m_name).table_save(copy, true));
        }
        shotID = m.shot_table()->getInt64(0, m.shot_table()->column_index(m.shot_table()->id_column_name(), -1));
        stationID =
            m.station_table()->getInt64(0, m.station_table()->column_index(m.station_table()->id_column_name(), -1));
        shared->setMerge(statics.merge.m_merge);
    }

    // Both datums reset to constants (50 below, 100 above), 2500 fixed, no
    // tie: the statics "Statics_KA" of the delay-time model.
    void computeKnownAnswer()
    {
        ScriptedAskScope scope;
        StaticsComputationWidget w(statics.merge.m_merge, statics.model, nullptr, nullptr);
        w.m_leName->setText("KA");
        w.m_cmbIntermediate->setCurrentIndex(w.m_cmbIntermediate->findText("Reset intermediate to constant"));
        w.m_leIntermediate->setText("50");
        w.m_cmbFinal->setCurrentIndex(w.m_cmbFinal->findText("Reset final to constant"));
        w.m_leFinal->setText("100");
        w.m_leRepVel->setText("2500");
        w.m_cmbTie->setCurrentIndex(3);
        testing::internal::CaptureStdout();
        w.do_stuff();
        testing::internal::GetCapturedStdout();
    }
};

}  // namespace Tarnwick::Test
