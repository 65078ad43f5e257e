#pragma once

// Chooses a refraction model of any merge of any data root: the data root,
// the project (merge), the model kind and the model, and on request the
// tables and a column of the model's shot and station tables, which the
// panel loads whole. Owners read the current texts of the lists and the
// kind's index (with `m_includeDelayTime`), and the chosen column's mean or
// an interpolator of it.

#include "data/Shared/rootpath.h"
#include "qt/Shared/boxlayoutwidget.h"

#include <memory>
#include <string>
#include <vector>

class QComboBox;

namespace Tarnwick {

class ComboStringList;
class Interpolator2D;
class Table;

class ModelGeometry_ColumnWidget : public GridLayoutGroupBox {
    Q_OBJECT
public:
    // With `includeDelayTime` the kinds are "Delay time models", "VNS
    // Tomography models", "AANS Tomography models"; without, the last two.
    // Only the data root, project, kind and model rows.
    explicit ModelGeometry_ColumnWidget(const QString& title, bool includeDelayTime = false);
    // `withValueAndAxes`: "Value column", "X axis column" and "Y axis
    // column"; `withTables`: "Select tables"; `withColumn` (without the value
    // rows): "Column". Lists that are not placed exist hidden.
    ModelGeometry_ColumnWidget(const QString& title, bool withValueAndAxes, bool withTables, bool withColumn,
                               bool includeDelayTime);
    ~ModelGeometry_ColumnWidget() override;

    // The model kind's folder inside a merge folder: "DelayTime", "VNS" or
    // "AANS"; empty when no kind is chosen.
    std::string modelTypeFolder() const;
    // Whether the chosen kind is the VNS one (its index depends on the
    // delay-time option).
    bool isVNS() const;
    bool isAANS() const;
    bool isDelayTime() const;

    // The sub-folders of a model kind's folder that hold a description file,
    // sorted; empty when the folder does not exist.
    static std::vector<std::string> modelNames(const RootPath& typeFolder);

    // Restore a stored choice (ComboStringList::restoreChoice): the name
    // (ignoring case) is chosen and listed below; a name no longer listed
    // stays shown as missing, and nothing is listed below it.
    void selectProject(const QString& name);
    void selectModel(const QString& name);
    // The column only.
    void selectColumn(const QString& name);
    // Whether a stored project, model or column is shown as missing.
    bool choiceMissing() const;
    // A project, a model and a column are listed and chosen (none missing).
    bool selectionComplete() const;
    // The mean of the chosen column over the rows of the chosen tables,
    // killed rows left out with `skipKilled`: each table's mean weighted by
    // the rows it counts; 0 when nothing is loaded or no row counts.
    double columnMean(bool skipKilled) const;
    // The chosen column's points (live rows) of the chosen tables; bin size
    // and radius 100.
    std::shared_ptr<Interpolator2D> columnInterpolator() const;
    // 0 both tables, 1 shots only, 2 stations only.
    int tablesChoice() const;
    // The offered names of a tables choice over two loaded tables: 0 the
    // station table's names the shot table also has, in station order; 1 the
    // shot table's; 2 the station table's. Empty when either is missing.
    // The labelled "Select tables" list of the three choices above, in
    // `row` of a column panel.
    static QComboBox* addTablesChoice(GridLayoutHelpers& grid, int row);
    static QStringList tableChoiceNames(const std::shared_ptr<Table>& shots, const std::shared_ptr<Table>& stations,
                                        int choice);
    // A table's column names in column order; none for a null table.
    static QStringList columnsInOrder(const std::shared_ptr<const Table>& table);

    bool m_includeDelayTime = false;
    ComboStringList* m_listPath = nullptr;
    ComboStringList* m_listProject = nullptr;
    QComboBox* m_cmbModelType = nullptr;
    ComboStringList* m_listModel = nullptr;
    QComboBox* m_cmbTables = nullptr;
    ComboStringList* m_listColumn = nullptr;
    ComboStringList* m_listX = nullptr;
    ComboStringList* m_listY = nullptr;
    std::shared_ptr<Table> m_shotTable;
    std::shared_ptr<Table> m_stationTable;
    std::string m_projectName;
    RootPath m_mergePath;
    // The next grid row free for an owner's own rows.
    int m_row = 4;

Q_SIGNALS:
    void selectionChanged();

public Q_SLOTS:
    void reloadProjects();
    void reloadModels();
    void handleModelList();
    void handleProjectList();
    void handleComboType(int index);
    void handleCombo(int index);
    void handleColumn();

private:
    void build(bool withValueAndAxes, bool withTables, bool withColumn);
};

}  // namespace Tarnwick
