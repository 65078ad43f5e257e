#pragma once

// The column selector of the processing-stream item editors: a column of the
// merge's own shot and station tables ("Project database") or of one of its
// refraction models, optionally restricted to names with a given prefix.

#include "qt/Shared/boxlayoutwidget.h"

#include <string>
#include <vector>

class QComboBox;

namespace Tarnwick {

class ComboStringList;

class Database_ColumnWidget : public GridLayoutGroupBox {
    Q_OBJECT
public:
    // `mergePath` is the merge folder; the axis lists exist (filled like the
    // column list) but are shown only with `withAxes`.
    Database_ColumnWidget(const QString& title, const std::string& mergeName, const std::string& mergePath,
                          bool withAxes);
    ~Database_ColumnWidget() override;

    // Offers only the column names that begin with `prefix` (case-sensitive).
    void setColumnPrefix(const QString& prefix);
    // Selects the model named `name` (case ignored; nothing when absent) and
    // takes it.
    void selectModel(const QString& name);

    // The stored column list of a table folder, in stored order; a folder
    // that does not exist lists nothing and is not made.
    static std::vector<std::string> storedColumns(const std::string& folder, const char* table);
    // Sorted, without repeats.
    static std::vector<std::string> sortedUnion(std::vector<std::string> a, const std::vector<std::string>& b);
    // The names a tables choice offers: 0 the station names the shot names
    // also hold, sorted; 1 the shot names; 2 the station names.
    static std::vector<std::string> offeredNames(const std::vector<std::string>& shots,
                                                 const std::vector<std::string>& stations, int choice);

    bool m_loading = true;
    ComboStringList* m_listColumn = nullptr;
    ComboStringList* m_listX = nullptr;
    ComboStringList* m_listY = nullptr;
    ComboStringList* m_listModel = nullptr;
    QComboBox* m_cmbModelType = nullptr;
    QComboBox* m_cmbTables = nullptr;
    std::string m_mergeName;
    std::string m_mergePath;
    std::string m_modelName;
    std::string m_modelPath;
    std::string m_modelShotTablePath;
    std::string m_modelStationTablePath;
    std::string m_mergeShotTablePath;
    std::string m_mergeStationTablePath;
    QString m_columnPrefix;

Q_SIGNALS:
    void selectionChanged();

public Q_SLOTS:
    void reloadModels();
    void handleModelList();
    void handleComboType(int index);
    void handleCombo(int index);
    void handleColumn();

private:
    // Empty for "Project database".
    std::string typeFolder() const;
};

}  // namespace Tarnwick
