/*
 * Puts a `GeometryStackManager` behind the `StackPickingStore` interface and declares the window
 * that works on such stores. A caller gets a store from `open`, reads a branch as a table or as
 * gathers, and hands picks back through `storePicks` or runs one of the pickers on a whole branch.
 * Saving is a separate step, through `columnSave` or `tablesSave`. Since the store has one current
 * branch, a call that names a branch may change what later calls on the same manager see.
 */
#pragma once

#include "qt/Refraction/shotreceiverstackwidget.h"

namespace Tarnwick {

// A forward declaration is enough here because the manager is held and passed only through
// `std::shared_ptr`; code that calls into it needs the full type.
class GeometryStackManager;

// The geometry stack store (`GeometryStackManager`) behind a window: a branch
// table is the store's current table once the branch is made current.
class GeometryStackStore : public StackPickingStore {
public:
    // Explicit, so that a manager pointer is not turned into a store by accident where a store is
    // expected.
    explicit GeometryStackStore(std::shared_ptr<GeometryStackManager> manager);
    ~GeometryStackStore() override;

    // Hands the store out as the base interface, so callers depend on `StackPickingStore` and not
    // on the manager behind it.
    static std::shared_ptr<StackPickingStore> open(const RootPath& folder,
                                                   const std::shared_ptr<Program_Merge>& merge);

    bool valid() const override;
    int32_t branchCount() const override;
    // Makes the branch current first; null for a branch the store lacks.
    std::shared_ptr<Table> branchTable(bool station, int32_t branch) override;
    // The same view: its columns are the ones `columnSave` stores.
    std::shared_ptr<Table> storedTable(bool station, int32_t branch) override;
    std::shared_ptr<IndexSorter_Double_Double> sortOrder(bool station, const std::string& first,
                                                         const std::string& second) override;
    std::shared_ptr<Gather> gatherColumn(bool station, int32_t branch, const std::string& groupColumn,
                                         const std::string& sortColumn, int64_t key) override;
    std::shared_ptr<Gather> gatherGuideLine(bool station, int32_t branch, const std::shared_ptr<Line>& line,
                                            double radius) override;
    // Takes a window of `count` entries from `start` within an order such as `sortOrder` gives,
    // where `gatherColumn` selects by a key value instead.
    std::shared_ptr<Gather> gatherSort(bool station, int32_t branch,
                                       const std::shared_ptr<IndexSorter_Double_Double>& order, int64_t start,
                                       int64_t count) override;
    void storePicks(bool station, int32_t branch, const std::shared_ptr<Gather>& gather,
                    const std::string& column) override;
    // Both saves report through their result, and `[[nodiscard]]` makes the compiler warn when a
    // caller drops it, so a failed save is not passed over unnoticed.
    [[nodiscard]] bool columnSave(int32_t branch, const std::string& column) override;
    [[nodiscard]] bool tablesSave() override;

    // The pickers come in pairs: the `ByColumn` form takes a group column and a sort column, the
    // `ByCount` form two column names and a `count`. The shot or station side is not an argument
    // here, unlike in the gather calls.
    void thresholdPicksByColumn(int32_t branch, double fraction, int32_t mode, const std::string& groupColumn,
                                const std::string& sortColumn,
                                const std::shared_ptr<StreamItemSequence>& stream) override;
    void thresholdPicksByCount(int32_t branch, double fraction, int32_t mode, const std::string& first,
                               const std::string& second, int32_t count,
                               const std::shared_ptr<StreamItemSequence>& stream) override;
    void nearestTimePicksByColumn(int32_t branch, double time, int32_t mode, const std::string& groupColumn,
                                  const std::string& sortColumn,
                                  const std::shared_ptr<StreamItemSequence>& stream) override;
    void nearestTimePicksByCount(int32_t branch, double time, int32_t mode, const std::string& first,
                                 const std::string& second, int32_t count,
                                 const std::shared_ptr<StreamItemSequence>& stream) override;
    void onsetPicksByColumn(int32_t branch, double fraction, const std::string& groupColumn,
                            const std::string& sortColumn, const std::shared_ptr<StreamItemSequence>& stream) override;
    void onsetPicksByCount(int32_t branch, double fraction, const std::string& first, const std::string& second,
                           int32_t count, const std::shared_ptr<StreamItemSequence>& stream) override;
    // No cross-correlation picker: nothing.
    bool crossCorrelationPicks(int32_t branch, double corner,
                               const std::shared_ptr<StreamItemSequence>& stream) override;
    bool clipPicks(int32_t branch, double binSize, bool shots, bool stations, const std::string& column,
                   double minimum, double maximum) override;
    bool interpolatePicks(int32_t branch, double binSize, bool shots, bool stations, const std::string& column,
                          int32_t minimumFold) override;
    bool outlierAndSmoothPicks(int32_t branch, double outlierRadius, double smoothRadius, double maxDifference,
                               const std::string& column, int32_t minimumFold) override;

    // Shared ownership: the manager lives at least as long as this store, and other holders of the
    // same pointer work on the same current branch.
    std::shared_ptr<GeometryStackManager> m_manager;
};

// The older stack picking window over the geometry stack stores of a model
// ("GeometryStacks"): the layout, slots and signals of
// `ShotReceiverStackWidget`.
class GeometryStackWidget : public ShotReceiverStackWidget {
    Q_OBJECT
public:
    GeometryStackWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Model_DT>& dtModel,
                        const std::shared_ptr<AANS_Model>& aansModel, const std::shared_ptr<TomoVNS>& vnsModel);
    ~GeometryStackWidget() override;

    // As `ShotReceiverStackWidget::clipStackPickHeaders`.
    static bool clipStackPickHeaders(const std::shared_ptr<Gather>& gather);
};

}  // namespace Tarnwick
