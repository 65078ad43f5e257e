/*
 * Connects the shot and receiver stack window to geometry stacks by passing the store calls on to
 * a `GeometryStackManager`. The widget hands its base a kind record whose `open` function builds
 * the manager and wraps it in a store. Store calls that need the manager first ask `valid()`, and
 * those with a `station` flag then choose between the manager's station and shot versions. Without
 * a usable manager, lookups give null or zero and pick computations do nothing, while the yes/no
 * calls differ in what they answer.
 */
#include "qt/Refraction/geometrystackwidget.h"

#include "data/Gather/gather.h"
#include "data/Shared/indexsorter_double_double.h"
#include "data/Shared/line.h"
#include "data/Shared/table.h"
#include "data/Stack/geometrystackmanager.h"

#include <utility>

namespace Tarnwick {

namespace {

// Filled by position, so the entries must stay in the field order of `StackStoreKind`; the two
// neighbouring names could be swapped without a compile error.
const StackStoreKind kGeometryKind = {"GeometryStackWidget",       "GeometryStacks",
                                      &GeometryStackStore::open,   "CreateGeometryStacks",
                                      "qt/Refraction/geometrystackwidget", true};

}  // namespace

GeometryStackStore::GeometryStackStore(std::shared_ptr<GeometryStackManager> manager) : m_manager(std::move(manager))
{
}

GeometryStackStore::~GeometryStackStore() = default;

// The result is never null, even when the manager could not make use of the folder; `valid()` on
// the returned store tells whether it can be used.
std::shared_ptr<StackPickingStore> GeometryStackStore::open(const RootPath& folder,
                                                            const std::shared_ptr<Program_Merge>& merge)
{
    return std::make_shared<GeometryStackStore>(std::make_shared<GeometryStackManager>(folder, merge));
}

// The null test must come first, as the manager is asked only when there is one. The other methods
// rely on this check before they dereference it.
bool GeometryStackStore::valid() const
{
    return m_manager && m_manager->valid();
}

// Zero without a usable manager, so a loop over the branches simply runs no rounds.
int32_t GeometryStackStore::branchCount() const
{
    return valid() ? m_manager->branch_count() : 0;
}

// Changes the manager's current branch and leaves it changed, since the manager hands out tables
// for the current branch only. A branch the manager refuses gives null, the same answer as an
// unusable manager.
std::shared_ptr<Table> GeometryStackStore::branchTable(bool station, int32_t branch)
{
    if (!valid() || !m_manager->setCurrentBranch(branch)) return nullptr;
    return station ? m_manager->current_station_table() : m_manager->current_shot_table();
}

// Gives the very table `branchTable` gives, with the same switch of the current branch; this kind
// makes no distinction between the two.
std::shared_ptr<Table> GeometryStackStore::storedTable(bool station, int32_t branch)
{
    return branchTable(station, branch);
}

// Takes no branch, so one order is asked for whatever branch is shown. The two names are passed on
// in the order given.
std::shared_ptr<IndexSorter_Double_Double> GeometryStackStore::sortOrder(bool station, const std::string& first,
                                                                         const std::string& second)
{
    if (!valid()) return nullptr;
    return station ? m_manager->station_order(first, second) : m_manager->shot_order(first, second);
}

// The branch travels with the call here, so unlike `branchTable` this method does not select it
// first. The caller has to handle null when the manager is unusable.
std::shared_ptr<Gather> GeometryStackStore::gatherColumn(bool station, int32_t branch, const std::string& groupColumn,
                                                         const std::string& sortColumn, int64_t key)
{
    if (!valid()) return nullptr;
    return station ? m_manager->gather_station_group(branch, groupColumn, sortColumn, key)
                   : m_manager->gather_shot_group(branch, groupColumn, sortColumn, key);
}

std::shared_ptr<Gather> GeometryStackStore::gatherGuideLine(bool station, int32_t branch,
                                                            const std::shared_ptr<Line>& line, double radius)
{
    if (!valid()) return nullptr;
    return station ? m_manager->gather_station_line(branch, line, radius)
                   : m_manager->gather_shot_line(branch, line, radius);
}

// `order` should come from `sortOrder` with the same `station` flag: shots and stations have
// separate orders, and nothing here checks that the order fits the chosen side. `start` and
// `count` are passed on without a range check.
std::shared_ptr<Gather> GeometryStackStore::gatherSort(bool station, int32_t branch,
                                                       const std::shared_ptr<IndexSorter_Double_Double>& order,
                                                       int64_t start, int64_t count)
{
    if (!valid()) return nullptr;
    return station ? m_manager->gather_station_run(branch, order, start, count)
                   : m_manager->gather_shot_run(branch, order, start, count);
}

// Without a usable manager the picks are dropped silently; a caller that needs to know must ask
// `valid()` beforehand.
void GeometryStackStore::storePicks(bool station, int32_t branch, const std::shared_ptr<Gather>& gather,
                                    const std::string& column)
{
    if (!valid()) return;
    if (station) m_manager->picks_to_station_table(branch, gather, column);
    else m_manager->picks_to_shot_table(branch, gather, column);
}

// True without a usable manager, where there is nothing to save; false therefore comes only from a
// save the manager itself reports as failed.
bool GeometryStackStore::columnSave(int32_t branch, const std::string& column)
{
    return !valid() || m_manager->column_save(branch, column);
}

// Answers false without a usable manager, the opposite of `columnSave`, so the two results cannot
// be read alike.
bool GeometryStackStore::tablesSave()
{
    return valid() && m_manager->tables_save();
}

// The pick computations come in pairs: this form groups by a column, the `ByCount` form takes two
// column names and a group size. Fraction, mode and stream go on unchanged, and no result is
// returned.
void GeometryStackStore::thresholdPicksByColumn(int32_t branch, double fraction, int32_t mode, const std::string& groupColumn,
                                   const std::string& sortColumn, const std::shared_ptr<StreamItemSequence>& stream)
{
    if (valid()) m_manager->computeThresholdPicks_group_by_column(branch, fraction, mode, groupColumn, sortColumn, stream);
}

void GeometryStackStore::thresholdPicksByCount(int32_t branch, double fraction, int32_t mode, const std::string& first,
                                  const std::string& second, int32_t count,
                                  const std::shared_ptr<StreamItemSequence>& stream)
{
    if (valid()) m_manager->computeThresholdPicks_group_by_count(branch, fraction, mode, first, second, count, stream);
}

void GeometryStackStore::nearestTimePicksByColumn(int32_t branch, double time, int32_t mode, const std::string& groupColumn,
                                     const std::string& sortColumn, const std::shared_ptr<StreamItemSequence>& stream)
{
    if (valid()) m_manager->computeNearestTimePicks_group_by_column(branch, time, mode, groupColumn, sortColumn, stream);
}

void GeometryStackStore::nearestTimePicksByCount(int32_t branch, double time, int32_t mode, const std::string& first,
                                    const std::string& second, int32_t count,
                                    const std::shared_ptr<StreamItemSequence>& stream)
{
    if (valid()) m_manager->computeNearestTimePicks_group_by_count(branch, time, mode, first, second, count, stream);
}

// Unlike the threshold and nearest time forms, the onset forms take no mode.
void GeometryStackStore::onsetPicksByColumn(int32_t branch, double fraction, const std::string& groupColumn,
                               const std::string& sortColumn, const std::shared_ptr<StreamItemSequence>& stream)
{
    if (valid()) m_manager->computeOnsetPicks_group_by_column(branch, fraction, groupColumn, sortColumn, stream);
}

void GeometryStackStore::onsetPicksByCount(int32_t branch, double fraction, const std::string& first, const std::string& second,
                              int32_t count, const std::shared_ptr<StreamItemSequence>& stream)
{
    if (valid()) m_manager->computeOnsetPicks_group_by_count(branch, fraction, first, second, count, stream);
}

// Computes nothing for this kind of store and still answers true, so success here does not mean
// that picks were changed.
bool GeometryStackStore::crossCorrelationPicks(int32_t /*branch*/, double /*corner*/,
                                  const std::shared_ptr<StreamItemSequence>& /*stream*/)
{
    return true;
}

// The order of the test matters: `||` stops at an unusable manager and gives true without touching
// it. Like the two pick edits below, this returns false only when the manager does.
bool GeometryStackStore::clipPicks(int32_t branch, double binSize, bool shots, bool stations, const std::string& column,
                      double minimum, double maximum)
{
    return !valid() || m_manager->modPicks_Clip(branch, binSize, shots, stations, column, minimum, maximum);
}

bool GeometryStackStore::interpolatePicks(int32_t branch, double binSize, bool shots, bool stations, const std::string& column,
                             int32_t minimumFold)
{
    return !valid() || m_manager->modPicks_Interpolate(branch, binSize, shots, stations, column, minimumFold);
}

// Takes no shot or station flags, so the caller cannot limit this edit to one side as it can with
// `clipPicks` and `interpolatePicks`.
bool GeometryStackStore::outlierAndSmoothPicks(int32_t branch, double outlierRadius, double smoothRadius, double maxDifference,
                                  const std::string& column, int32_t minimumFold)
{
    return !valid() || m_manager->modPicks_OutlierAndSmooth(branch, outlierRadius, smoothRadius, maxDifference, column,
                                                            minimumFold);
}

// What sets this window apart at construction is the kind record alone. The record has static
// storage, so it outlives any widget built with it.
GeometryStackWidget::GeometryStackWidget(const std::shared_ptr<Program_Merge>& merge,
                                         const std::shared_ptr<Model_DT>& dtModel,
                                         const std::shared_ptr<AANS_Model>& aansModel,
                                         const std::shared_ptr<TomoVNS>& vnsModel)
    : ShotReceiverStackWidget(merge, dtModel, aansModel, vnsModel, kGeometryKind)
{
}

GeometryStackWidget::~GeometryStackWidget() = default;

// The base class name in the call is essential: without it the method would call itself without
// end.
bool GeometryStackWidget::clipStackPickHeaders(const std::shared_ptr<Gather>& gather)
{
    return ShotReceiverStackWidget::clipStackPickHeaders(gather);
}

}  // namespace Tarnwick
