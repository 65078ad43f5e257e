#include "data/Gather/stream_moveout.h"

#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/VNS/tomovns.h"

#include <cstdio>
#include <iostream>

namespace Tarnwick {

namespace {

constexpr int32_t kDouble = 6;

// Moveout kinds of the gather's applied-moveout record.
constexpr int32_t kMoveoutLinear = 0;
constexpr int32_t kMoveoutVNS = 5;

const char* const kGeometryColumns[] = {"Easting",    "Northing", "Elevation", "LineNumber", "PointNumber",
                                        "PointIndex", "Uphole",   "Depth",     "WaterDepth"};

bool isGeometryColumn(const std::string& column)
{
    for (const char* name : kGeometryColumns)
        if (column == name) return true;
    return false;
}

}  // namespace

void stream_copy_model_table(const std::shared_ptr<Gather>& gather, const std::shared_ptr<Table>& table,
                             bool skipGeometry)
{
    if (!gather || !table) return;
    const std::string idColumn = table->id_column_name();
    for (const std::string& column : table->column_names()) {
        if (column == idColumn) continue;
        if (skipGeometry && isGeometryColumn(column)) continue;
        Tools_Gather::apply_table_statics(gather, table, column, 0.0);
    }
}

// ============================================================================
// Stream_LMO
// ============================================================================

Stream_LMO::Stream_LMO(const std::shared_ptr<StreamSharedData>& shared, const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_LMO", "Moveout", "LMO - linear moveout")
{
}

std::shared_ptr<StreamItem> Stream_LMO::clone()
{
    return std::make_shared<Stream_LMO>(m_shared, m_options);
}

std::shared_ptr<Gather> Stream_LMO::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return emptyGather();
    const int32_t n = gather->traceCount();
    if (n == 0) return gather;
    DataStore& o = options();
    const double velocity = o.value_get_double_clamped("Velocity", 4000.0, 100.0, 40000.0);
    const bool useDistance = o.value_get_bool("m_chkUseDistance", false);
    const bool zeroMean = o.value_get_bool("m_chkZeroMean", false);
    std::string column = Hdr::Offset;
    if (useDistance && gather->headerExists(Hdr::Trace, "Distance")) column = "Distance";
    if (!gather->headerExists(Hdr::Trace, column)) return gather;

    const int32_t hDistance = gather->headerIndex(Hdr::Trace, column);
    const int32_t hVelocity = gather->headerIndexAdd(Hdr::Trace, "Velocity", kDouble);
    const int32_t hTrendVelocity = gather->headerIndexAdd(Hdr::Trace, "Trend_Velocity", kDouble);
    const int32_t hTrendTime = gather->headerIndexAdd(Hdr::Trace, "Trend_Time", kDouble);
    std::vector<double> times(static_cast<size_t>(n));
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const std::shared_ptr<Trace> trace = gather->getTrace(i, false);
        const double t = trace->getHeader(hDistance) * 1000.0 / velocity;
        trace->setHeader(hVelocity, velocity);
        trace->setHeader(hTrendVelocity, velocity);
        trace->setHeader(hTrendTime, t);
        times[static_cast<size_t>(i)] = t;
        sum += t;
    }
    const double mean = zeroMean ? sum / n : 0.0;
    for (int32_t i = 0; i < n; ++i)
        gather->getTrace(i, false)->addTimeShift(static_cast<float>(-(times[static_cast<size_t>(i)] - mean)));
    gather->m_moveoutMarks[kMoveoutLinear] = true;
    return gather;
}

void Stream_LMO::parameterSummary(std::vector<std::string>& lines)
{
    char text[64];
    std::snprintf(text, sizeof text, "Velocity %f",
                  options().value_get_double_clamped("Velocity", 4000.0, 100.0, 40000.0));
    lines.emplace_back(text);
}

// ============================================================================
// Stream_MoveoutVNS
// ============================================================================

Stream_MoveoutVNS::Stream_MoveoutVNS(const std::shared_ptr<StreamSharedData>& shared,
                                     const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_MoveoutVNS", "Moveout", "Apply VNS tomography travel times")
{
}

Stream_MoveoutVNS::~Stream_MoveoutVNS() = default;

std::shared_ptr<TomoVNS> Stream_MoveoutVNS::vnsModel()
{
    return m_model;
}

std::shared_ptr<StreamItem> Stream_MoveoutVNS::clone()
{
    return std::make_shared<Stream_MoveoutVNS>(m_shared, m_options);
}

std::shared_ptr<Gather> Stream_MoveoutVNS::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return emptyGather();
    const std::shared_ptr<StreamMergeAccess> merge = m_shared ? m_shared->m_merge : nullptr;
    if (!merge) return gather;
    DataStore& o = options();
    const std::string name = o.value_get("ModelName_VNS", "");
    if (name.size() < 2) return gather;
    if (!m_model || m_modelName != name) {
        std::shared_ptr<TomoVNS> model = merge->vns_get(name, false);
        if (!model) return gather;
        if (m_batchRun) model = model->clone(true, true);
        if (!model) return gather;
        m_model = model;
        m_modelName = name;
    }
    const bool shotResidual = o.value_get_bool("applyShotResidual", true);
    const bool stationResidual = o.value_get_bool("applyStationResidual", true);
    // Stored for the editor; the prediction takes no such input.
    (void)o.value_get_bool("useGaussSeidelTerms", true);

    stream_copy_model_table(gather, merge->vns_shot_table(name), true);
    stream_copy_model_table(gather, merge->vns_station_table(name), true);
    addTiming("table prep");
    // Traces the model cannot predict keep the header they had (-9999 on a
    // new header), so the shift below leaves them in place.
    m_model->gather_PredictedPicks_VNS(gather, "VNS_Tomo_Prediction", shotResidual, stationResidual, false, 1.0,
                                       true, false);
    addTiming("gather_predict_time");
    Tools_Gather::shift_by_header(gather, Hdr::Trace, "VNS_Tomo_Prediction", -1.0);
    gather->m_moveoutMarks[kMoveoutVNS] = true;
    return gather;
}

void Stream_MoveoutVNS::print_junk()
{
    if (!m_model) return;
    std::cout << "Stream_MoveoutVNS::print_junk() "
              << " GPP_Time_Prep " << m_model->m_gppTimePrep << " GPP_Time_PopulateProfile "
              << m_model->m_gppTimePopulateProfile << " GPP_Time_FireShot " << m_model->m_gppTimeFireShot
              << " GPP_Time_SetReceiver " << m_model->m_gppTimeSetReceiver << std::endl;
}

// ============================================================================
// Stream_TimeWindow
// ============================================================================

Stream_TimeWindow::Stream_TimeWindow(const std::shared_ptr<StreamSharedData>& shared,
                                     const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_TimeWindow", "Moveout", "Select time window")
{
}

std::shared_ptr<StreamItem> Stream_TimeWindow::clone()
{
    return std::make_shared<Stream_TimeWindow>(m_shared, m_options);
}

std::shared_ptr<Gather> Stream_TimeWindow::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return emptyGather();
    DataStore& o = options();
    const double t0 = o.value_get_double_clamped("m_leTime", -400.0, -10100.0, 40000.0);
    const double dt = o.value_get_double_clamped("m_leDigi", 4.0, 2.0, 12.0);
    const int32_t n = o.value_get_int_clamped("m_leSamples", 200, 10, 2000);
    std::shared_ptr<Gather> window = gather->resample(static_cast<float>(t0), static_cast<float>(dt), n);
    return window ? window : gather;
}

}  // namespace Tarnwick
