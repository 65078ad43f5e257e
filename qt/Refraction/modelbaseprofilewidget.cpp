/*
 * Fills a splitter with an options panel and a stack of plots, then redraws the stack from the
 * model's tables when an option changes. The visibility boxes and the reload button go through
 * reload_combo, which rebuilds the column lists and ends in reload; the other controls redraw
 * through reload, the plot count by way of handle_num_vis. The three slots share m_constructing
 * and return at once while it is set, so controls can be connected as they are made. A redraw
 * starts from empty plots and reads the current state of the controls, so no drawing state is
 * carried over between calls.
 */
#include "qt/Refraction/modelbaseprofilewidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/model_base.h"
#include "data/Shared/table.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/MergeManager/databaseactions.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorpicker.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tarnwick {

namespace {

// A count of plots, not a list index: the constructor selects entry 3, whose text is "4".
constexpr int kDefaultVisible = 4;
constexpr int kDefaultSize = 3;
constexpr int kMinSize = 1;
constexpr int kMaxSize = 21;
// The order value of everything the plots draw.
constexpr int kLayer = 1000;
// Viewport2D's independent scales with y growing upwards.
constexpr int kScaleIndependent = 1;
const QColor kGridColour(0, 0, 160);

// In column order (`Table::column_names` sorts).
QStringList namesOf(const std::shared_ptr<Table>& table)
{
    // A null table gives an empty list, which empties the column lists in reload_combo.
    QStringList names;
    if (!table) return names;
    for (int32_t c = 0; c < table->column_count(); ++c) names << QString::fromStdString(table->column_name(c));
    return names;
}

}  // namespace

ModelBaseProfileWidget::ModelBaseProfileWidget(const std::shared_ptr<Program_Merge>& merge,
                                               const std::shared_ptr<Model_Base>& model)
    : QSplitter(Qt::Horizontal), m_merge(merge), m_model(model)
{
    auto* options = new BoxLayoutWidget(new QVBoxLayout, 3, 3);

    GridLayoutWidget* axes = options->addGridLayoutWidget(0, 3, 3);
    QStringList counts;
    // Entry i of the list reads i + 1, so the code turns the current index into a count by adding
    // 1.
    for (int i = 1; i <= kPlotCount; ++i) counts << QString::number(i);
    m_combo_numVis = axes->addLabeledComboStringListItems(QStringLiteral("Number of visible plots"), 0, counts);
    m_combo_numVis->setCurrentIndex(kDefaultVisible - 1);
    connect(m_combo_numVis, SIGNAL(currentIndexChanged(int)), this, SLOT(handle_num_vis(int)));
    m_combo_horizontal =
        axes->addLabeledComboStringList(QStringLiteral("Horizontal axis"), 1, this, SLOT(reload()));
    m_chk_verticalLines = axes->addCheckBox(QStringLiteral("Show vertical grid lines"), 2, 1, this, SLOT(reload()));
    m_chk_verticalLines->setChecked(true);
    m_chk_horizontalLines =
        axes->addCheckBox(QStringLiteral("Show horizontal grid lines"), 3, 1, this, SLOT(reload()));
    m_chk_horizontalLines->setChecked(true);
    options->addSpacing(30);

    GridLayoutWidget* points = options->addGridLayoutWidget(0, 3, 3);
    // The last three parameters are references to the member pointers, so the lambda fills in the
    // members themselves. The visibility box calls reload_combo because the offered columns depend
    // on which tables are shown; size and colour only need a redraw.
    const auto pointRow = [this, points](int row, const QString& name, const QColor& colour, QCheckBox*& visible,
                                         QLineEdit*& size, ColorPicker*& picker) {
        visible = points->addCheckBox(name, row, 0, this, SLOT(reload_combo()));
        visible->setChecked(true);
        size = points->addLineEdit(QString::number(kDefaultSize), row, 1, this, SLOT(reload()));
        picker = new ColorPicker(colour);
        connect(picker, SIGNAL(colorChanged()), this, SLOT(reload()));
        points->addWidget(picker, row, 2);
    };
    pointRow(0, QStringLiteral("Shots visible"), QColor(255, 0, 0), m_chk_shots, m_le_shotSize, m_color_shot);
    pointRow(1, QStringLiteral("Stations visible"), QColor(0, 0, 255), m_chk_stations, m_le_stationSize,
             m_color_station);
    for (int c = 0; c < 3; ++c) points->m_layout->setColumnStretch(c, 1);
    options->addSpacing(30);

    m_pb_reloadColumns = options->addPushButton(QStringLiteral("Reload column lists"), 0, this, SLOT(reload_combo()));
    GridLayoutWidget* columns = options->addGridLayoutWidget(0, 3, 3);
    for (int i = 0; i < kPlotCount; ++i)
        m_combo_plot[i] = columns->addLabeledComboStringList(QStringLiteral("Plot #") + QString::number(i + 1), i,
                                                             this, SLOT(reload()));
    options->addStretch(10);
    Tools_Qt::adjustFontSize(options, -1, true);

    // All ten plots are made here; the count list only changes how many are shown.
    m_plots = new Painter_HorizontalWidgets(nullptr, kPlotCount);
    m_plots->setWidgetOption(false);

    addWidget(options);
    addWidget(m_plots);
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);

    // Cleared only now, because the slots dereference m_plots and controls made further up. The
    // selection of the default count came too early for handle_num_vis to act, so the visible
    // count is set by hand before the first fill.
    m_constructing = false;
    m_plots->setVisibleCount(m_combo_numVis->currentIndex() + 1);
    reload_combo();
}

ModelBaseProfileWidget::~ModelBaseProfileWidget() = default;

void ModelBaseProfileWidget::reload_combo()
{
    if (m_constructing) return;
    const std::shared_ptr<Table> shots = m_model ? m_model->table_shot() : nullptr;
    const std::shared_ptr<Table> stations = m_model ? m_model->table_station() : nullptr;
    const bool showShots = m_chk_shots->isChecked();
    const bool showStations = m_chk_stations->isChecked();
    // Stays empty when neither table is visible.
    QStringList names;
    // The common names keep the station table's order.
    if (showShots && showStations) names = DatabaseActions::common_columns(shots, stations);
    else if (showStations) names = namesOf(stations);
    else if (showShots) names = namesOf(shots);

    m_combo_horizontal->setStrings(names);
    for (ComboStringList* combo : m_combo_plot) combo->setStrings(names);
    reload();
}

void ModelBaseProfileWidget::handle_num_vis(int)
{
    if (m_constructing) return;
    m_plots->setVisibleCount(m_combo_numVis->currentIndex() + 1);
    reload();
}

void ModelBaseProfileWidget::reload()
{
    if (m_constructing) return;
    // The hidden plots are cleared too, so they hold no layers with old tables or columns.
    for (int i = 0; i < kPlotCount; ++i) {
        m_plots->clearRenderables(i);
        m_plots->clearOverlays(i);
        m_plots->setScaleMethod(i, kScaleIndependent);
    }
    const std::string axis = m_combo_horizontal->currentText().toStdString();
    m_plots->setAxisTitle(m_combo_horizontal->currentText());

    const bool showShots = m_chk_shots->isChecked();
    const bool showStations = m_chk_stations->isChecked();
    const bool horizontalLines = m_chk_horizontalLines->isChecked();
    const bool verticalLines = m_chk_verticalLines->isChecked();
    // Read once per redraw; the value used is written back into the edit.
    const int stationSize =
        showStations ? Tools_Qt::readIntClamped(m_le_stationSize, kDefaultSize, kMinSize, kMaxSize) : kDefaultSize;
    // A hidden table's edit is neither read nor rewritten; the default only fills the variable,
    // since the same flag keeps that table from being drawn.
    const int shotSize =
        showShots ? Tools_Qt::readIntClamped(m_le_shotSize, kDefaultSize, kMinSize, kMaxSize) : kDefaultSize;

    // `axis` is captured by reference, which holds because the lambda is used only within this
    // call.
    const auto points = [&axis](const std::shared_ptr<Table>& table, const std::string& column, const QColor& colour,
                                int size) {
        auto pr = std::make_shared<PR_Table>(table);
        pr->m_xColumn = axis;
        pr->m_yColumn = column;
        pr->m_colorByColumn = false;
        pr->m_color = colour;
        pr->m_symbolSize = size;
        return pr;
    };
    // With the entry "4" chosen the index is 3 and plots 0 to 3 are filled; the second bound in
    // the loop keeps i inside the ten entries of m_combo_plot.
    const int visible = m_combo_numVis->currentIndex() + 1;
    for (int i = 0; i < visible && i < kPlotCount; ++i) {
        const QString text = m_combo_plot[i]->currentText();
        m_plots->setLabel(i, text);
        const std::string column = text.toStdString();
        if (showStations && m_model && m_model->table_station())
            m_plots->addRenderable(i, points(m_model->table_station(), column, m_color_station->m_color, stationSize),
                                   kLayer);
        if (showShots && m_model && m_model->table_shot())
            m_plots->addRenderable(i, points(m_model->table_shot(), column, m_color_shot->m_color, shotSize), kLayer);
        if (horizontalLines || verticalLines)
            m_plots->addOverlay(i, std::make_shared<PR_AxisLines>(horizontalLines, verticalLines, 1.0f, kGridColour),
                                kLayer);
    }
    // Runs on each redraw, so a change of colour or size also resets the zoom.
    m_plots->unzoom();
}

}  // namespace Tarnwick
