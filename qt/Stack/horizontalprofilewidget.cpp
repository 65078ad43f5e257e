/*
 * Samples shot and station table columns along a profile line and draws each switched-on row as a
 * curve, with the first row minus the second in a lower plot. Each row owns copies of the merge's
 * geometry tables; reload_row renews them and appends the column chosen from a model folder, and
 * reload samples whatever those tables then hold. The line reaches the plots through ipc_line,
 * connected to the merge's signal of that name; a drag on the map is only passed on to
 * ProfileLineMap. Changes in the merge renew the rows first and the plots after, because reload
 * does not read the merge's tables itself.
 */
#include "qt/Stack/horizontalprofilewidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/line.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_curves.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/colorpicker.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/linesegmentwidget.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Stack/profilelinemap.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace Tarnwick {

namespace {

// The columns a row table starts with. reload_row puts the model's column behind them, so the pair
// of tables holds both positions and values for the sampling.
const char* const kMergeShotColumns[] = {"Easting", "Northing", "ShotID"};
const char* const kMergeStationColumns[] = {"Easting", "Northing", "StationID"};

// The index is the position in the kind combo, so the cases must keep the order of the `kinds`
// list in createPanel: 1 is "VNS" in both. Any other index, such as -1 for no selection, gives an
// empty name, at which reload_row stops.
std::string kindFolderName(int index)
{
    switch (index) {
    case 0: return "DelayTime";
    case 1: return "VNS";
    case 2: return "AANS";
    default: return std::string();
    }
}

// Every renderable and overlay of a plot; the plot's own overlays come back.
void clearPlot(Painter_CompositeWidget* plot)
{
    plot->m_plot->clearRenderables();
    plot->clearRenderables();
}

// The one stored column of a model table appended to a row table.
void appendModelColumn(const RootPath& folder, const std::string& tableName, const std::string& column,
                       const std::shared_ptr<Table>& target)
{
    if (!target) return;
    TableFileManager files(folder, tableName);
    if (!files.valid()) return;
    // Values are joined by position, not by ID: row i of the model's table has to be the same shot
    // or station as row i of the target. Every early return leaves the target without the column,
    // which reload notices through column_exists.
    const std::shared_ptr<Table> loaded = files.column_list({column});
    if (!loaded) return;
    const int32_t index = loaded->column_index(column, -1);
    if (index < 0) return;
    target->column_append(loaded->column_at(index));
}

}  // namespace

HorizontalProfileWidget::HorizontalProfileWidget(const std::shared_ptr<Program_Merge>& merge)
    : QSplitter(Qt::Horizontal, nullptr), m_merge(merge)
{
    setObjectName(QStringLiteral("HorizontalProfileWidget"));
    // Both objects must exist before createPanel runs, since it hands them to the map.
    m_lineCollection = std::make_shared<PR_LineCollection>();
    m_lineUIH = std::make_shared<LineDragUIH>();
    connect(m_lineUIH.get(), &UIH::userEvent, this, &HorizontalProfileWidget::handleLineUIH);

    addWidget(Tools_Qt::scrollable(createPanel()));

    auto* plots = new QSplitter(Qt::Vertical);
    m_plotProfiles = new Painter_CompositeWidget(nullptr, false, false, 1001, 4);
    m_plotDifference = new Painter_CompositeWidget(nullptr, false, false, 1001, 4);
    m_plotDifference->m_showTopLabel = true;
    m_plotDifference->placeWidgets();
    for (Painter_CompositeWidget* plot : {m_plotProfiles, m_plotDifference}) {
        plot->setHorizontalAxisTitle(QStringLiteral("Distance along profile"));
        plots->addWidget(plot);
    }
    plots->setMinimumWidth(Tools_Qt::plotPaneWidth(plots));
    addWidget(plots);
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);

    // Without a merge none of these signals is connected. The rows then hold empty tables, and
    // reload finds no line unless ipc_line is called directly.
    if (m_merge) {
        connect(m_merge.get(), &Program_Merge::ipc_line, this, &HorizontalProfileWidget::ipc_line);
        // The row tables are copies, so a moved shot or station shows up in the profiles only
        // after the handler has copied the coordinates again.
        for (auto moved : {&Program_Merge::signal_shot_moved, &Program_Merge::signal_station_moved})
            connect(m_merge.get(), moved, this, &HorizontalProfileWidget::handleMergeModified);
        connect(m_merge.get(), &Program_Merge::signal_database_modified, this,
                &HorizontalProfileWidget::handleMergeModified);
    }
    // Has to follow createPanel, which makes the list widget filled here.
    reload_statics_list();
}

HorizontalProfileWidget::~HorizontalProfileWidget() = default;

QSize HorizontalProfileWidget::sizeHint() const
{
    const QSize panel = Tools_Qt::wholeSizeHint(widget(0));
    return QSize(panel.width() + handleWidth() + Tools_Qt::plotPaneWidth(m_plotProfiles),
                 std::max(panel.height(), QSplitter::sizeHint().height()));
}

BoxLayoutWidget* HorizontalProfileWidget::createPanel()
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);

    GridLayoutWidget* edits = panel->addGridLayoutWidget(0);
    m_editPointCount = edits->addLabeledLineEdit(QStringLiteral("Interpolation point count"), QStringLiteral("200"),
                                                 0, this, SLOT(reload()));
    m_editScalar = edits->addLabeledLineEdit(QStringLiteral("Interpolation scalar (ft/m)"), QStringLiteral("100"), 1,
                                             this, SLOT(reload()));
    panel->addSpacing(20);

    GridLayoutWidget* rows = panel->addGridLayoutWidget(0);
    const QStringList kinds = {QStringLiteral("Delay time"), QStringLiteral("VNS"), QStringLiteral("AANS")};
    const QColor colours[3] = {QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 255, 0)};
    for (int r = 0; r < kRows; ++r) {
        m_rowChecks[r] = rows->addCheckBox(QStringLiteral("On"), r, 0, this, SLOT(handle_check()));
        m_rowKinds[r] = rows->addComboStringList(r, 1, this, SLOT(handle_combo()));
        m_rowKinds[r]->setStrings(kinds);
        m_rowModels[r] = rows->addComboStringList(r, 2, this, SLOT(handle_combo()));
        m_rowColumns[r] = rows->addComboStringList(r, 3, this, SLOT(handle_combo()));
        // The three colours repeat by row number: row 0 is red, and a row 3 would be red again.
        m_rowColors[r] = new ColorPicker(colours[r % 3]);
        rows->addWidget(m_rowColors[r], r, 4);
        // A colour change goes straight to reload: the row's tables stay valid, so rowOf need not
        // know the pickers.
        connect(m_rowColors[r], &ColorPicker::colorChanged, this, &HorizontalProfileWidget::reload);
        rowTablesFromMerge(r);
    }
    const int stretches[5] = {0, 0, 5, 5, 0};
    for (int c = 0; c < 5; ++c) rows->m_layout->setColumnStretch(c, stretches[c]);

    panel->addSpacing(20);
    auto* tabs = new QTabWidget;
    m_lineSegmentWidget = new LineSegmentWidget(m_merge);
    tabs->addTab(m_lineSegmentWidget, QStringLiteral("Profile coordinates"));
    auto* statics = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    statics->addPushButton(QStringLiteral("Reload list of statics fields"), 0, this, SLOT(reload_statics_list()));
    m_listStatics = new QListWidget;
    statics->addWidget(m_listStatics, 10);
    tabs->addTab(statics, QStringLiteral("Statics fields"));
    panel->addWidget(tabs, 0);

    panel->addSpacing(20);
    m_mapWidget = ProfileLineMap::create(m_merge, m_lineCollection, m_lineUIH);
    panel->addWidget(m_mapWidget, 10);
    Tools_Qt::adjustFontSize(panel, -1, true);
    return panel;
}

// Replaces both tables of the row, which also drops a model column appended earlier; otherwise
// repeated reloads would pile up columns. A missing merge table gives one with no rows, and reload
// skips it.
void HorizontalProfileWidget::rowTablesFromMerge(int r)
{
    std::vector<std::string> shotNames(std::begin(kMergeShotColumns), std::end(kMergeShotColumns));
    std::vector<std::string> stationNames(std::begin(kMergeStationColumns), std::end(kMergeStationColumns));
    // Copies: the row appends a model column to them, and the merge's tables
    // are only read.
    const std::shared_ptr<const Table> shots = m_merge ? m_merge->shot_table() : nullptr;
    const std::shared_ptr<const Table> stations = m_merge ? m_merge->station_table() : nullptr;
    m_rowShotTables[r] = shots ? shots->subset(shotNames)->buffer() : std::make_shared<Table>("Shot", 0);
    m_rowStationTables[r] = stations ? stations->subset(stationNames)->buffer() : std::make_shared<Table>("Station", 0);
}

// Finds the row whose check box or combo sent the signal. -1 stands for any other sender,
// including null, and the calling slots then do nothing.
int HorizontalProfileWidget::rowOf(QObject* sender) const
{
    for (int r = 0; r < kRows; ++r)
        if (sender == m_rowChecks[r] || sender == m_rowKinds[r] || sender == m_rowModels[r] ||
            sender == m_rowColumns[r])
            return r;
    return -1;
}

void HorizontalProfileWidget::reload_statics_list()
{
    m_listStatics->clear();
    if (!m_merge) return;
    for (const std::string& entry : m_merge->statics_column_list())
        m_listStatics->addItem(QString::fromStdString(entry));
}

void HorizontalProfileWidget::handle_combo()
{
    const int r = rowOf(sender());
    if (r < 0) return;
    reload_row(r);
    reload();
}

void HorizontalProfileWidget::handle_check()
{
    const int r = rowOf(sender());
    if (r < 0) return;
    reload_row(r);
    reload();
}

// Brings one row's combos and tables up to date, without drawing; the caller runs reload
// afterwards.
void HorizontalProfileWidget::reload_row(int r)
{
    if (r < 0 || r >= kRows) return;
    // Done before any early return, so a row that is switched off or has no model folder keeps
    // just the merge's columns and no values from an earlier choice.
    rowTablesFromMerge(r);
    // Read before setStrings replaces the entries, so that the user's choice can be selected again
    // in the new lists.
    const QString rememberedModel = m_rowModels[r]->currentText();
    const QString rememberedColumn = m_rowColumns[r]->currentText();
    if (!m_rowChecks[r]->isChecked() || !m_merge) return;

    const std::string kind = kindFolderName(m_rowKinds[r]->currentIndex());
    if (kind.empty()) return;
    const RootPath kindFolder = m_merge->path(kind);
    std::vector<std::string> folders;
    VelmoraFileSystem::instance().dir_list(kindFolder, folders);
    if (folders.empty()) {
        m_rowModels[r]->setStrings({});
        m_rowColumns[r]->setStrings({});
        return;
    }
    m_rowModels[r]->setStrings(Tools_Qt::toStringList(folders));
    m_rowModels[r]->selectText(rememberedModel);
    // Takes the combo's text after the reselection, so the folder read is the one the combo shows.
    const RootPath model = kindFolder.child(m_rowModels[r]->currentText().toStdString());
    const std::vector<std::string> columns = TableFileManager::geometry_column_list(model, true, true);
    m_rowColumns[r]->setStrings(Tools_Qt::toStringList(columns));
    if (rememberedColumn.size() > 1 && columns.size() >= 2) m_rowColumns[r]->selectText(rememberedColumn);
    // With fewer than three columns listed the combo is filled but nothing is appended. Two
    // columns, for example, still restore the remembered choice, yet the tables stay as the merge
    // gave them.
    if (columns.size() < 3) return;
    const std::string column = m_rowColumns[r]->currentText().toStdString();
    appendModelColumn(model.child("ShotTable"), "Shot", column, m_rowShotTables[r]);
    appendModelColumn(model.child("StationTable"), "Station", column, m_rowStationTables[r]);
}

// Redraws both plots from the row tables as they stand. Clearing comes first, so a missing line
// leaves empty plots behind the message.
void HorizontalProfileWidget::reload()
{
    clearPlot(m_plotProfiles);
    clearPlot(m_plotDifference);
    if (!m_line) {
        m_plotProfiles->mooz();
        m_plotDifference->mooz();
        AskUser::instance().critical(this, QString(), QStringLiteral("Profile line required"));
        return;
    }
    const int count = Tools_Qt::readIntClamped(m_editPointCount, 200, 50, 10000);
    const double scalar = Tools_Qt::readDoubleClamped(m_editScalar, 100, 10, 1000);
    // `count` points have count - 1 gaps: a line of length 1990 with 200 points gives a spacing of
    // 10. The lower limit of 50 points keeps the divisor above zero.
    const double spacing = m_line->length / (count - 1);

    std::shared_ptr<Array_Double_1D> first;
    std::shared_ptr<Array_Double_1D> second;
    const auto curve = [&](const std::shared_ptr<Array_Double_1D>& values, const QColor& colour) {
        auto c = std::make_shared<PR_SimpleCurve>(values);
        c->m_dx = spacing;
        c->m_color = colour;
        c->m_lineWidth = 2.0f;
        c->m_hasData = true;
        return c;
    };
    for (int r = 0; r < kRows; ++r) {
        const std::shared_ptr<Table>& shots = m_rowShotTables[r];
        const std::shared_ptr<Table>& stations = m_rowStationTables[r];
        if (!m_rowChecks[r]->isChecked() || !shots || !stations) continue;
        // Both tables need at least four rows; with three or fewer in either, the row draws no
        // curve.
        if (shots->row_count() <= 3 || stations->row_count() <= 3) continue;
        const std::string column = m_rowColumns[r]->currentText().toStdString();
        // The column must be in both tables, because one profile is sampled from shots and
        // stations together.
        if (!shots->column_exists(column) || !stations->column_exists(column)) continue;
        const std::shared_ptr<Array_Double_1D> values = Table::column_profile(
            m_line->x1, m_line->y1, m_line->x2, m_line->y2, count, scalar, column, shots, stations);
        if (!values) continue;
        m_plotProfiles->addRenderable(curve(values, m_rowColors[r]->m_color), 1000);
        // Tied to the row numbers, not to the order of drawn curves: with rows 0 and 2 on and row
        // 1 off, `second` stays null and there is no difference curve.
        if (r == 0) first = values;
        if (r == 1) second = values;
    }
    if (first && second) {
        // subtract changes its object in place, and the first row's curve was built from `first`,
        // hence the clone. Both arrays come from the same line and point count, so they match
        // sample by sample: 12 and 5 give 7.
        auto difference = first->clone();
        difference->subtract(second);
        m_plotDifference->addRenderable(curve(difference, QColor(0, 0, 0)), 1000);
    }
    m_plotDifference->m_topLabel->setText(QStringLiteral("<font color=blue>") +
                                          QStringLiteral("This plot is the first column minus the second") +
                                          QStringLiteral("</font>"));
    for (Painter_CompositeWidget* plot : {m_plotProfiles, m_plotDifference}) {
        // clearPlot took away the axis lines of the previous run, so they are added on each
        // reload.
        plot->addOverlay(std::make_shared<PR_AxisLines>(true, true, QColor(200, 200, 200), 6), 1000);
        plot->setScaleMethod_1();
        plot->mooz();
    }
}

// The rows are renewed even while there is no line, because ipc_line later calls reload alone and
// relies on current tables. The test of m_line keeps a change in the merge from raising the
// "Profile line required" box.
void HorizontalProfileWidget::handleMergeModified()
{
    for (int r = 0; r < kRows; ++r) reload_row(r);
    if (m_line) reload();
}

// Neither sets m_line nor redraws; the plots change when ipc_line is called.
void HorizontalProfileWidget::handleLineUIH(UIH* /*sender*/)
{
    ProfileLineMap::sendFinishedDrag(m_merge, *m_lineUIH);
}

// Replaces the current line and redraws; the row tables do not depend on the line and are left
// alone.
void HorizontalProfileWidget::ipc_line(double x1, double y1, double x2, double y2)
{
    m_line = ProfileLineMap::take(x1, y1, x2, y2, *m_lineCollection, m_mapWidget);
    reload();
}

}  // namespace Tarnwick
