/*
 * Lets the user pick, in order, the columns of one merge table for a statics export, and keeps
 * that choice in the application defaults. The constructor gathers the table's column names and
 * the stored selection, then builds two lists: a click on the left one appends a name to
 * `m_selection`, and `refill` redraws the right one from it. Nothing is stored until `save` is
 * called.
 */
#include "qt/Database/staticsexportcolumnwidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/retriedsave.h"

#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

namespace Tarnwick {

namespace {
constexpr const char* kStaticField = "STATIC_FIELD";
}

std::vector<std::string> StaticsExportColumnWidget::default_selection()
{
    return {kStaticField, "LineNumber", "PointNumber", "PointIndex",        "Easting",
            "Northing",   "Elevation",  "Datum_Final", "Datum_Intermediate"};
}

StaticsExportColumnWidget::StaticsExportColumnWidget(const std::shared_ptr<Program_Merge>& merge,
                                                     const std::string& tableName)
    : BoxLayoutWidget(new QVBoxLayout(), 3, 3), m_tableName(tableName), m_key(tableName + "_StaticsColumns")
{
    std::shared_ptr<const Table> table;
    // Any name other than "Station" gets the shot table. Without a merge the pointer stays null
    // and STATIC_FIELD is the one column offered.
    if (merge) table = tableName == "Station" ? merge->station_table() : merge->shot_table();
    if (table)
        for (int32_t c = 0; c < table->column_count(); ++c) m_available.push_back(table->column_name(c));
    // Not read from the table, so it takes the row after the last column: row 12 for a table of 12
    // columns.
    m_available.push_back(kStaticField);

    {
        // The braces release the lock before the widgets are built. Names stored twice are taken
        // once, at their first position.
        VelmoraAppData& app = VelmoraAppData::instance();
        std::lock_guard<std::recursive_mutex> lock(app.mutex());
        for (const std::string& name : app.defaults_get()->stringList_get(m_key))
            if (std::find(m_selection.begin(), m_selection.end(), name) == m_selection.end())
                m_selection.push_back(name);
    }
    if (m_selection.empty()) m_selection = default_selection();

    ColorLabel* title =
        ColorLabel::create("<font color=blue>" + QString::fromStdString(tableName) + " Column selection</font>");
    title->setAlignment(Qt::AlignCenter);
    addWidget(title, 0);
    auto* lists = addHBoxLayoutWidget(10, 3, 3);
    auto* left = lists->addVBoxLayoutWidget(10, 3, 3);
    left->addLabel("Click to select", 0, Qt::AlignLeft);
    m_listAvailable = new QListWidget();
    // Filled in the order of `m_available`, since `handleRowChanged` uses the row as an index into
    // it.
    for (const std::string& name : m_available) m_listAvailable->addItem(QString::fromStdString(name));
    left->addWidget(m_listAvailable, 10);
    // A click chooses: the current row alone also changes when the list
    // first takes the focus, which would add its first column unasked.
    connect(m_listAvailable, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { handleRowChanged(m_listAvailable->row(item)); });
    auto* right = lists->addVBoxLayoutWidget(10, 3, 3);
    right->addPushButton("Clear selection", 0, this, SLOT(clear()));
    m_listSelected = new QListWidget();
    right->addWidget(m_listSelected, 10);
    refill();
    // Until this is false, clicks, `clear` and `save` return without effect.
    m_loading = false;
}

void StaticsExportColumnWidget::refill()
{
    m_listSelected->clear();
    for (const std::string& name : m_selection) m_listSelected->addItem(QString::fromStdString(name));
}

void StaticsExportColumnWidget::handleRowChanged(int row)
{
    if (m_loading || row < 0 || row >= static_cast<int>(m_available.size())) return;
    const std::string& name = m_available[static_cast<size_t>(row)];
    // A second click on a chosen column changes nothing, so each keeps its first place.
    if (std::find(m_selection.begin(), m_selection.end(), name) != m_selection.end()) return;
    m_selection.push_back(name);
    refill();
}

void StaticsExportColumnWidget::clear()
{
    if (m_loading) return;
    m_selection.clear();
    refill();
}

void StaticsExportColumnWidget::save()
{
    if (m_loading) return;
    // STATIC_FIELD is stored even when not chosen: Easting, Elevation becomes Easting, Elevation,
    // STATIC_FIELD. After `clear` it is stored alone.
    if (std::find(m_selection.begin(), m_selection.end(), kStaticField) == m_selection.end())
        m_selection.push_back(kStaticField);
    VelmoraAppData& app = VelmoraAppData::instance();
    std::lock_guard<std::recursive_mutex> lock(app.mutex());
    app.defaults_get()->stringList_set(m_key, m_selection);
    saveDefaults(this);
}

}  // namespace Tarnwick
