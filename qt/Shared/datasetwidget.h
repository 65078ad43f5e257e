#pragma once

#include "data/Shared/dataroot.h"
#include "qt/Shared/boxlayoutwidget.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class ColorLabel;
class SimpleTableWidget;
class Table;

// The dataset connections of one merge ("Datasets.csv") as the table "Sub"
// (Dataset, VelmoraData, Sort, OK?), with a check that each dataset exists
// and a move of the selected datasets to another data root.
class DatasetWidget : public GroupBoxLayoutWidget {
    Q_OBJECT
public:
    DatasetWidget();
    ~DatasetWidget() override;

    // The data root holding the merge and the merge's name; reloads.
    void setMerge(const DataRoot& root, const std::string& merge);

    SimpleTableWidget* m_tableWidget = nullptr;
    ColorLabel* m_status = nullptr;
    std::shared_ptr<Table> m_table;
    std::vector<std::pair<std::string, std::string>> m_datasets;
    int32_t m_colDataset = -1;
    int32_t m_colRoot = -1;
    int32_t m_colSort = -1;
    int32_t m_colOK = -1;
    DataRoot m_root;
    std::string m_merge;

Q_SIGNALS:
    // The list was saved with new data roots.
    void pathsModified();

public Q_SLOTS:
    void reload();
    void selectPaths();
};

}  // namespace Tarnwick
