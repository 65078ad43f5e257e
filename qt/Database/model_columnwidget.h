#pragma once

// The model column selector of the project database tools: a model of the
// merge (its kind and name), the tables a column operation applies to and
// the model column to show, with optional axis columns.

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
    // models", "Select tables", "Color column" with "Reload columns"; a
    // `flag` other than 0 adds "X axis column" and "Y axis column".
    Model_ColumnWidget(const std::shared_ptr<Program_Merge>& merge, const QString& title, int flag);
    ~Model_ColumnWidget() override;

    // "Both Shot and Station tables" or "Only the Shot table".
    bool usesShotTable() const;
    // "Both Shot and Station tables" or "Only the Station table".
    bool usesStationTable() const;

    // 0 delay time, 1 VNS, 2 AANS; -1 without the model rows.
    int modelTypeIndex() const;
    // "DelayTime", "VNS" or "AANS"; empty without the model rows.
    std::string modelTypeFolder() const;
    std::string modelName() const;
    // Merge folder + "/" + type folder + "/" + model name; empty while no
    // model is chosen.
    std::string modelFolder() const;
    std::string colorColumn() const;

    std::shared_ptr<Program_Merge> m_merge;
    int m_flag = 0;
    QComboBox* m_cmbModelType = nullptr;
    ComboStringList* m_listModel = nullptr;
    ComboStringList* m_tables = nullptr;
    ComboStringList* m_listColor = nullptr;
    ComboStringList* m_listX = nullptr;
    ComboStringList* m_listY = nullptr;

public Q_SLOTS:
    void reloadModels();
    // Refills the model list for the chosen model type (the current name
    // stays when it is still listed).
    void handleModelList();
    void reloadColumns();
    void handleComboType(int index);
    void handleModel();
    void handleTables();

private:
    void addTableChoice(int row);
};

}  // namespace Tarnwick
