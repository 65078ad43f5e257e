/*
 * Lists the datasets of one merge with the data root each is read from, and marks those not found
 * there. What is shown comes from reload(), which refills m_datasets and m_table together from the
 * stored list. selectPaths() changes m_datasets in memory, saves the whole list and reloads, so a
 * change that was not stored vanishes from the table again. It finds the entries by row number,
 * which ties the order of the rows to the order of m_datasets.
 */
#include "qt/Shared/datasetwidget.h"

#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_path.h"
#include "data/Shared/velmorafilesystem.h"

#include <QVBoxLayout>

#include <iostream>

namespace Tarnwick {

DatasetWidget::DatasetWidget() : GroupBoxLayoutWidget(QStringLiteral("Datasets"), new QVBoxLayout, 3, 3)
{
    BoxLayoutWidget* row = addHBoxLayoutWidget(0, 3, 3);
    row->addPushButton(QStringLiteral("Reload"), 0, this, SLOT(reload()));
    row->addPushButton(QStringLiteral("Change path of selected datasets"), 0, this, SLOT(selectPaths()));
    m_status = row->addColorLabel(QString(), 10, Qt::AlignHCenter | Qt::AlignVCenter);
    row->addStretch(10);
    m_tableWidget = new SimpleTableWidget;
    addWidget(m_tableWidget, 10);
    setMinimumHeight(100);
    // m_merge is still empty here, so this call takes the early return of reload() and shows the
    // headings without rows.
    reload();
}

DatasetWidget::~DatasetWidget() { std::cout << "DatasetWidget::~DatasetWidget()" << std::endl; }

void DatasetWidget::setMerge(const DataRoot& root, const std::string& merge)
{
    m_root = root;
    m_merge = merge;
    reload();
}

void DatasetWidget::reload()
{
    // Cleared ahead of the early return below, so a merge that is not found leaves no entries of
    // the previous one behind.
    m_datasets.clear();
    m_table = std::make_shared<Table>("Sub", 0);
    m_colDataset = m_table->column_add("Dataset", ColumnType::Text);
    m_colRoot = m_table->column_add("VelmoraData", ColumnType::Text);
    m_colSort = m_table->column_add("Sort", ColumnType::Text);
    m_colOK = m_table->column_add("OK?", ColumnType::Text);
    // An unnamed merge is not looked for: asking would create "Merges" in the
    // root of a panel that has not been given one.
    if (!m_root.valid() || m_merge.empty() || !VelmoraAppData::merge_exists(m_root, m_merge)) {
        m_tableWidget->setTable(m_table, true, true);
        label_setText_blue(m_status, QString());
        return;
    }
    m_datasets = VelmoraAppData::merge_datasets_read(m_root, m_merge);
    bool errors = false;
    for (const auto& [name, root] : m_datasets) {
        // Rows are added in list order, so row k belongs to m_datasets[k]; selectPaths() indexes
        // the list by row.
        const auto r = static_cast<uint64_t>(m_table->addRow());
        m_table->putString(r, m_colDataset, name);
        m_table->putString(r, m_colRoot, root);
        const DataRoot datasetRoot = VelmoraAppData::data_root(root);
        // Looked up in the entry's own root, not in m_root: the datasets of one merge may lie in
        // different data roots.
        if (VelmoraAppData::dataset_exists(datasetRoot, name)) {
            m_table->putString(r, m_colOK, "Yes");
            auto description = VelmoraAppData::dataset_description_read(datasetRoot, name);
            m_table->putString(r, m_colSort, description ? description->value_get("Sort", "None") : "None");
        } else {
            m_table->putString(r, m_colSort, "");
            m_table->putString(r, m_colOK, "No");
            errors = true;
        }
    }
    m_tableWidget->setTable(m_table, true, true);
    if (errors)
        label_setText_red(m_status, QStringLiteral("ERRORS"));
    else
        label_setText_blue(m_status, QStringLiteral(" "));
}

void DatasetWidget::selectPaths()
{
    if (!m_table || m_table->row_count() == 0) return;
    const QList<QTableWidgetItem*> selected = m_tableWidget->selectedItems();
    if (selected.isEmpty()) {
        AskUser::instance().message(this, QStringLiteral("Cannot change path"),
                                    QStringLiteral("Select one or more datasets"));
        return;
    }
    const QString folder = Tools_Path::getPath(QStringLiteral("Select VelmoraData path"));
    std::cout << " DatasetWidget::selectPaths() " << folder.toStdString() << std::endl;
    // An empty text, a single character such as "/" and a folder that does not exist all end here,
    // with m_datasets untouched.
    if (folder.size() <= 1 || !VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(folder.toStdString())))
        return;
    // There is one item per selected cell, so a row with three selected cells comes up three times
    // and is given the same folder each time.
    for (QTableWidgetItem* item : selected) {
        const int row = item->row();
        std::cout << " DatasetWidget::selectPaths() " << row << std::endl;
        // The range is checked before the cast: a row of -1 would become a huge index.
        if (row < 0 || row >= static_cast<int>(m_datasets.size())) continue;
        m_datasets[static_cast<size_t>(row)].second = folder.toStdString();
    }
    const bool saved = saveLanded(this, QStringLiteral("Dataset paths not saved"), QStringLiteral("dataset paths"),
                                  VelmoraAppData::merge_datasets_path_get(m_root, m_merge),
                                  VelmoraAppData::merge_datasets_save(m_root, m_merge, m_datasets));
    std::cout << " DatasetWidget::selectPaths() save " << m_root.text() << std::endl;
    // The table shows what is stored: the paths as they were after a failure.
    reload();
    // Emitted after the reload, so a directly connected slot finds m_datasets as read back from
    // the store.
    if (saved) Q_EMIT pathsModified();
}

}  // namespace Tarnwick
