#pragma once

// The model column selector of the project database tools: a model of the
// merge (its kind and name), the tables a column operation applies to and
// the model column to show ("Color column"), with optional axis columns.
// The offered names are those of the model's table folders together with
// the merge's own.

#include "data/Shared/rootpath.h"
#include "qt/Shared/boxlayoutwidget.h"

#include <memory>
#include <string>
#include <vector>

class QComboBox;

namespace Tarnwick {

class ComboStringList;
class Program_Merge;

class Model_ColumnWidget : public GridLayoutGroupBox {
    Q_OBJECT
public:
    // Only the table choice, untitled.
    explicit Model_ColumnWidget(QWidget* parent = nullptr);
    // The whole selector titled `title`: "Model type", "Model" with "Reload
    // models", "Select tables", "Color column" with "Reload columns";
    // `withAxes` adds "X axis column" and "Y axis column". Lists the
    // delay-time models and takes the first.
    Model_ColumnWidget(const std::shared_ptr<Program_Merge>& merge, const QString& title, bool withAxes);
    ~Model_ColumnWidget() override;

    // "Both Shot and Station tables" or "Only the Shot table".
    bool useShotTable() const;
    // "Both Shot and Station tables" or "Only the Station table".
    bool useStationTable() const;
    bool usesShotTable() const { return useShotTable(); }
    bool usesStationTable() const { return useStationTable(); }

    // 0 delay time, 1 VNS, 2 AANS; -1 without the model rows.
    int modelTypeIndex() const;
    // "DelayTime", "VNS" or "AANS"; empty without the model rows.
    std::string modelTypeFolder() const;
    std::string modelName() const { return m_modelName; }
    // The chosen model's folder; names nothing while no model is chosen.
    const RootPath& modelFolder() const { return m_modelPath; }
    std::string colorColumn() const;

    std::shared_ptr<Program_Merge> m_merge;
    QComboBox* m_cmbModelType = nullptr;
    ComboStringList* m_listModel = nullptr;
    QComboBox* m_cmbTables = nullptr;
    ComboStringList* m_listColumn = nullptr;
    // Null unless built with axes.
    ComboStringList* m_listX = nullptr;
    ComboStringList* m_listY = nullptr;
    std::string m_mergeName;
    RootPath m_mergePath;
    RootPath m_mergeShotTablePath;
    RootPath m_mergeStationTablePath;
    std::string m_modelName;
    RootPath m_modelPath;
    RootPath m_modelShotTablePath;
    RootPath m_modelStationTablePath;

Q_SIGNALS:
    void selectionChanged();

public Q_SLOTS:
    void reloadModels();
    // Takes the model listed as current and lists its columns.
    void handleModelList();
    void handleProjectName();
    void handleComboType(int index);
    void handleCombo(int index);
    void handleColumn();

private:
    void addTableChoice(int row);
};

}  // namespace Tarnwick
