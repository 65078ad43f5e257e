#pragma once

// The column selector of the processing-stream item editors: a column of the
// merge's own shot and station tables ("Project database") or of one of its
// refraction models, optionally restricted to names with a given prefix.

#include "data/Shared/rootpath.h"
#include "qt/Shared/boxlayoutwidget.h"

#include <string>
#include <vector>

class QComboBox;

namespace Tarnwick {

class ComboStringList;
class DataStore;

class Database_ColumnWidget : public GridLayoutGroupBox {
    Q_OBJECT
public:
    // `mergePath` is the merge folder; the axis lists exist (filled like the
    // column list) but are shown only with `withAxes`.
    Database_ColumnWidget(const QString& title, const std::string& mergeName, const RootPath& mergePath,
                          bool withAxes);
    ~Database_ColumnWidget() override;

    // Offers only the column names that begin with `prefix` (case-sensitive).
    void setColumnPrefix(const QString& prefix);
    // Restores a stored model (case ignored) and takes it; a name no longer
    // listed stays shown as missing (ComboStringList::restoreChoice) and no
    // model is taken.
    void selectModel(const QString& name);
    // Restores a stored column the same way.
    void selectColumn(const QString& name);
    // Restores the choice a stream item stores: "Type" (a type the list does
    // not hold leaves "Project database"), "Model" (of a model type only),
    // "useShot" and "useStation" as the tables choice, then "Column" (after
    // the tables choice, which refills the column list).
    void restoreChoice(DataStore& options);
    // Whether a stored column, or the stored model of a model type, is shown
    // as missing.
    bool choiceMissing() const;
    // Stores the choice under the same keys; while a choice is missing
    // nothing is written, so that the stored one stays as it was, and false.
    bool storeChoice(DataStore& options) const;

    // The stored column list of a table folder, in stored order; a folder
    // that does not exist lists nothing and is not made.
    static std::vector<std::string> storedColumns(const RootPath& folder, const char* table);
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
    RootPath m_mergePath;
    std::string m_modelName;
    RootPath m_modelPath;
    RootPath m_modelShotTablePath;
    RootPath m_modelStationTablePath;
    RootPath m_mergeShotTablePath;
    RootPath m_mergeStationTablePath;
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
    RootPath typeFolder() const;
};

}  // namespace Tarnwick
