/*
 * Builds the panels of the steps that shift traces in time: by geometry columns, statics columns,
 * elevation or picks. The two column editors need a merge in the shared data and share helpers
 * that create the column selector over its folder. The elevation and pick editors work without
 * one. Stored options fill a panel when it is first built, and applying writes them back from the
 * widgets. Only the pick editor uses the gather's header dictionary.
 */
#include "qt/Stream/streamitem_ui_timeshift.h"

#include "qt/Stream/streamitem_ui_panelparts.h"

#include "data/Gather/stream_applygeometry.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/velmora.h"
#include "qt/Database/database_columnwidget.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/headerselector.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace Tarnwick {

using namespace StreamPanelParts;

namespace {

constexpr const char* kSource = "qt/Stream/streamitem_ui_timeshift";

// Whether the editor's stream has a merge to read columns from. The stream
// editor asks for the panel at every selection: a missing merge is said once.
bool mergeReady(const StreamItem_UI& editor, bool& reported)
{
    // `reported` belongs to the calling editor and is not reset here, so each editor reports on
    // its own and at most once, even if a merge comes and goes.
    if (editor.m_sharedData && editor.m_sharedData->m_merge) return true;
    if (!reported) VELMORA_REPORT("shared data???");
    reported = true;
    return false;
}

// The column selector over the merge's folder (empty, listing nothing, when
// the merge has none on disk), preset from the record.
Database_ColumnWidget* makeColumnSelector(StreamItem_UI& editor, const QString& prefix)
{
    // Dereferenced without a test: callers must have had true from mergeReady first.
    const StreamMergeAccess& merge = *editor.m_sharedData->m_merge;
    const std::string name = merge.mergeName();
    const DataRoot root = merge.dataRoot();
    // The folder is looked up only with a name and a valid root; otherwise the path stays empty
    // and the selector is still created.
    const RootPath folder =
        name.empty() || !root.valid() ? RootPath() : VelmoraAppData::merge_path_existing(root, name);
    auto* selector = new Database_ColumnWidget("Select column from model database", name, folder, false);
    // An empty prefix means no filter, as for the geometry step. It is set before the stored
    // choice is restored, so that the choice meets the filtered list.
    if (!prefix.isEmpty()) selector->setColumnPrefix(prefix);
    selector->restoreChoice(*editor.m_options);
    return selector;
}

// A panel opening with the column selector, whose changes apply at once.
BoxLayoutWidget* makeColumnPanel(StreamItem_UI& editor, const QString& prefix, Database_ColumnWidget*& selector)
{
    // Returns the panel and hands the selector back through the reference, so the caller's member
    // is set before its own rows are added.
    auto* panel = makePanel();
    selector = makeColumnSelector(editor, prefix);
    panel->addWidget(selector, 0);
    // Connected after makeColumnSelector has restored the stored choice, so restoring it does not
    // count as a change by the user.
    QObject::connect(selector, SIGNAL(selectionChanged()), &editor, SLOT(handleEditor()));
    return panel;
}

}  // namespace

// Of these four editors only the pick shift has work to do on a refresh; its version stands with
// its panel below.
VELMORA_STREAM_EDITOR_MAKE(StreamItem_UI_ApplyGeometry, Stream_ApplyGeometry)
VELMORA_STREAM_EDITOR_MAKE(StreamItem_UI_ApplyStatics, Stream_ApplyStatics)
VELMORA_STREAM_EDITOR_MAKE(StreamItem_UI_PickShift, Stream_PickShift)
VELMORA_STREAM_EDITOR_MAKE(StreamItem_UI_ElevationStatics, Stream_ElevationStatics)

void StreamItem_UI_ApplyGeometry::refreshFromGather() {}
void StreamItem_UI_ApplyStatics::refreshFromGather() {}
void StreamItem_UI_ElevationStatics::refreshFromGather() {}

// ---- any shot/station value ------------------------------------------------------------

QWidget* StreamItem_UI_ApplyGeometry::editorWidget()
{
    // Tested before the cached panel. Without a merge this returns null if no panel was built, or
    // the existing panel if the merge went away later. Since m_editor stays null in the first
    // case, the panel can still be built once a merge is there.
    if (!mergeReady(*this, m_reportedNoMerge)) return m_editor;
    if (m_editor) return m_editor;
    BoxLayoutWidget* panel = makeColumnPanel(*this, QString(), m_columnSelector);
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    m_le_scalar_shot = grid->addLabeledLineEdit("Shot scalar", "1", 0, this, SLOT(handleEditor()));
    m_le_scalar_station = grid->addLabeledLineEdit("Station scalar", "1", 1, this, SLOT(handleEditor()));
    panel->addStretch(10);
    // The "1" used as fallback matches the text the rows were created with, so a missing key
    // leaves the scalar at 1.
    m_le_scalar_shot->setText(QString::fromStdString(m_options->value_get("m_le_scalar_shot", "1")));
    m_le_scalar_station->setText(QString::fromStdString(m_options->value_get("m_le_scalar_station", "1")));
    // No range is given for the scalars, unlike for the datum and velocity of the elevation step.
    checkNumberOnAccept(m_le_scalar_shot, QStringLiteral("Shot scalar"));
    checkNumberOnAccept(m_le_scalar_station, QStringLiteral("Station scalar"));
    m_editor = panel;
    return m_editor;
}

void StreamItem_UI_ApplyGeometry::applyToItem()
{
    // Checked before the column choice is stored as well, so a refused scalar also holds back a
    // new column.
    if (!m_editor || !panelAccepted()) return;
    // A stored column the selector no longer lists stays stored (and shown
    // missing) until the user chooses one.
    m_columnSelector->storeChoice(*m_options);
    m_options->value_set("m_le_scalar_shot", m_le_scalar_shot->text().toStdString());
    m_options->value_set("m_le_scalar_station", m_le_scalar_station->text().toStdString());
}

// ---- statics ---------------------------------------------------------------------------

QWidget* StreamItem_UI_ApplyStatics::editorWidget()
{
    // Same order as for the geometry step: first the merge, then the cached panel.
    if (!mergeReady(*this, m_reportedNoMerge)) return m_editor;
    if (m_editor) return m_editor;
    BoxLayoutWidget* panel = makeColumnPanel(*this, "Statics", m_columnSelector);
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

void StreamItem_UI_ApplyStatics::applyToItem()
{
    // No panelAccepted here, as this panel adds no checked line edits. The test also covers an
    // editor that never had a merge, whose selector is null.
    if (!m_editor) return;
    m_columnSelector->storeChoice(*m_options);
}

// ---- elevation statics -----------------------------------------------------------------

QWidget* StreamItem_UI_ElevationStatics::editorWidget()
{
    // The merge is not needed, because this step offers no columns.
    if (m_editor) return m_editor;
    auto* panel = makePanel();
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    m_le_datum = grid->addLabeledLineEdit("Datum", "3000", 0, this, SLOT(handleEditor()));
    m_le_velocity = grid->addLabeledLineEdit("Replacement velocity", "10000", 1, this, SLOT(handleEditor()));
    m_chk_zero_mean = grid->addCheckBox("Zero mean", 2, 1, this, SLOT(handleEditor()));
    m_chk_shot = grid->addCheckBox("Use shots", 3, 1, this, SLOT(handleEditor()));
    m_chk_station = grid->addCheckBox("Use stations", 4, 1, this, SLOT(handleEditor()));
    panel->addStretch(10);
    // Replaces the texts given at creation; a missing key yields the same "3000" or "10000".
    m_le_datum->setText(QString::fromStdString(m_options->value_get("m_le_datum", "3000")));
    m_le_velocity->setText(QString::fromStdString(m_options->value_get("m_le_velocity", "10000")));
    // The datum may be negative, but the velocity must be at least 100, which rules out zero.
    checkNumberOnAccept(m_le_datum, QStringLiteral("Datum"), -100000, 100000);
    checkNumberOnAccept(m_le_velocity, QStringLiteral("Replacement velocity"), 100, 100000);
    // The boxes are already connected, but m_editor is still null, so an applyToItem reached from
    // here would return without writing half-loaded values. A missing key ticks the box.
    m_chk_zero_mean->setChecked(m_options->value_get_bool("m_chk_zero_mean", true));
    m_chk_shot->setChecked(m_options->value_get_bool("m_chk_shot", true));
    m_chk_station->setChecked(m_options->value_get_bool("m_chk_station", true));
    m_editor = panel;
    return m_editor;
}

void StreamItem_UI_ElevationStatics::applyToItem()
{
    // A refused datum or velocity also keeps the three boxes from being stored.
    if (!m_editor || !panelAccepted()) return;
    m_options->value_set("m_le_datum", m_le_datum->text().toStdString());
    m_options->value_set("m_le_velocity", m_le_velocity->text().toStdString());
    m_options->value_set_bool("m_chk_zero_mean", m_chk_zero_mean->isChecked());
    m_options->value_set_bool("m_chk_shot", m_chk_shot->isChecked());
    m_options->value_set_bool("m_chk_station", m_chk_station->isChecked());
}

// ---- pick shift ------------------------------------------------------------------------

QWidget* StreamItem_UI_PickShift::editorWidget()
{
    if (m_editor) return m_editor;
    auto* panel = makePanel();
    addRedNote(panel, "This will clear all prior time shifts");
    panel->addSpacing(20);
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    grid->m_layout->setColumnStretch(1, 10);
    m_pickHeader = new HeaderSelectorWidget_Grid(*grid, 0, "Table", "Pick column", false);
    m_pickHeader->setParent(panel);
    // The stored names are set at once, so they are present before any gather has supplied a
    // header map.
    m_pickHeader->setTable(QString::fromStdString(m_options->value_get("Table", "")));
    m_pickHeader->setColumn(QString::fromStdString(m_options->value_get("Column", "")));
    // Header changes go to handleHeaders, unlike the other time-shift panels, which use
    // handleEditor.
    connect(m_pickHeader, SIGNAL(changed()), this, SLOT(handleHeaders()));
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

void StreamItem_UI_PickShift::refreshFromGather()
{
    // m_pickHeader exists only once the panel is built, and the dictionary may not have arrived
    // yet; a later refresh fills the lists.
    if (!m_editor || !m_headerDictionary) return;
    m_pickHeader->setHeaderMap(m_headerDictionary);
}

void StreamItem_UI_PickShift::applyToItem()
{
    // Without a panel the selector is null and the stored pick header stays as it is.
    if (!m_editor) return;
    m_options->value_set("Table", m_pickHeader->tableName().toStdString());
    m_options->value_set("Column", m_pickHeader->columnName().toStdString());
}

}  // namespace Tarnwick
