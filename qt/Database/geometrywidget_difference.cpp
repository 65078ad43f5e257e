/*
 * Plots the difference of two chosen columns on the merge's map positions, next to a colour
 * histogram of the plot. loadPlot only forwards to loadPlot3D, which reads both selectors, finds
 * each column in its model or else in the merge, subtracts them row by row into a temporary column
 * and draws that with the crossplot tab's static helpers. The merge's tables are not written to,
 * since the result goes into a copy made for each load. The selectors, the size field, the check
 * box and the plot must exist before a load runs.
 */
#include "qt/Database/geometrywidget_difference.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "qt/Database/geometrywidget_crossplot.h"
#include "qt/Database/model_columnwidget.h"
#include "qt/Graphics/colorwidgets.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace Tarnwick {

namespace {

// The plotted difference column.
constexpr const char* kDiff = "diff";

}  // namespace

GeometryWidget_Difference::GeometryWidget_Difference(const std::shared_ptr<Program_Merge>& merge)
    : QSplitter(Qt::Horizontal), m_merge(merge)
{
    setObjectName(QStringLiteral("GeometryWidget_Difference"));
    auto* left = new BoxLayoutWidget(new QVBoxLayout, 0, 0);
    GridLayoutWidget* grid = left->addGridLayoutWidget(0, 3, 3);
    m_leSymbolSize = grid->addLabeledLineEdit(QStringLiteral("Symbol size"), QStringLiteral("5"), 0, this,
                                              SLOT(loadPlot()));
    m_chkDecimate = grid->addCheckBox(QStringLiteral("Auto decimate"), 1, 1);
    m_chkDecimate->setChecked(true);
    connect(m_chkDecimate, &QCheckBox::clicked, this, &GeometryWidget_Difference::loadPlot);
    left->addSpacing(20);
    // Two independent selectors, so the columns may come from different models or from one model
    // twice.
    m_columnA = new Model_ColumnWidget(merge, QStringLiteral("Select first column"), false);
    m_columnB = new Model_ColumnWidget(merge, QStringLiteral("Select second column"), false);
    left->addWidget(m_columnA, 0);
    left->addWidget(m_columnB, 0);
    left->addPushButton(QStringLiteral("Reload plot"), 0, this, SLOT(loadPlot()));
    m_histogram = new Painter_ColorHistogram_BoxWidget;
    left->addWidget(m_histogram, 10);
    Tools_Qt::adjustFontSize(left, -1, true);
    addWidget(left);

    m_plot = GeometryWidget_Crossplot::addMapPlot(*this);
    // The plot and the histogram are linked both ways: the plot gets the box, and the box takes
    // the plot's colour array so that both use one set of colours. This has to wait until
    // addMapPlot has made the plot.
    m_plot->m_plot->m_histogramBox = m_histogram;
    m_histogram->setColorArray(m_plot->m_colorArray);
}

GeometryWidget_Difference::~GeometryWidget_Difference() { m_merge.reset(); }

void GeometryWidget_Difference::reload_columns() {}

void GeometryWidget_Difference::loadPlot() { loadPlot3D(); }

void GeometryWidget_Difference::loadPlot3D()
{
    m_plot->m_plot->clearRenderables();
    const RootPath PA = m_columnA->m_modelPath;
    const std::string A = m_columnA->m_listColumn->currentText().toStdString();
    const RootPath PB = m_columnB->m_modelPath;
    const std::string B = m_columnB->m_listColumn->currentText().toStdString();
    const int choiceA = m_columnA->m_cmbTables->currentIndex();
    const int choiceB = m_columnB->m_cmbTables->currentIndex();
    // The field starts at 5, and the size is read within 3 to 21.
    const int symbolSize = Tools_Qt::readIntClamped(m_leSymbolSize, 3, 3, 21);
    const auto uses = [](int choice, int only) { return choice == 0 || choice == only; };

    // A side is drawn only if both selectors include it. With A on both tables (0) and B on shots
    // (1), only shots are drawn; with A on shots (1) and B on stations (2), nothing is left to
    // subtract and no layer is added.
    for (const auto& side : GeometryWidget_Crossplot::tableSides(*m_merge, uses(choiceA, 1) && uses(choiceB, 1),
                                                                 uses(choiceA, 2) && uses(choiceB, 2))) {
        if (!side.use || !side.table) continue;
        // A copy of the few columns drawn, which takes the models' columns
        // and the difference.
        std::shared_ptr<Table> T = side.table->subset({side.id, Hdr::Easting, Hdr::Northing, A, B})->buffer();
        // Each side's column: the model's when its folder has it, else the
        // merge's own. Both are read as column objects, so that one name
        // chosen twice still gives the two models' columns apart.
        std::shared_ptr<IColumn> columnA = T->column_exists(A) ? T->column(A) : nullptr;
        // Null here means the merge lacks the column, which is no error yet, as the model may
        // still supply it below.
        std::shared_ptr<IColumn> columnB = T->column_exists(B) ? T->column(B) : nullptr;
        // Only column A is asked for in the first model and only B in the second, so a model's
        // columns never stand in for the other selector's.
        if (const auto MA = GeometryWidget_Crossplot::modelColumns(PA, side.folder, side.name, {A}))
            if (MA->column_exists(A)) columnA = MA->column(A);
        if (const auto MB = GeometryWidget_Crossplot::modelColumns(PB, side.folder, side.name, {B}))
            if (MB->column_exists(B)) columnB = MB->column(B);
        if (columnA) T->column_append(columnA);
        // With one name for both, the table keeps A's values under it. B's are not appended, as
        // they would compete for the same name, but columnB still holds them for the subtraction.
        if (columnB && B != A) T->column_append(columnB);
        // The difference needs both columns; if either was found in neither place, no difference
        // column is made.
        if (columnA && columnB) {
            // A column of the plotted copy only.
            auto diff = std::make_shared<Column_Double>(kDiff);
            // Both columns are read at the merge's row number, so row r of a model must be the
            // same shot or station as row r of the merge. The sign is first minus second: 12.5 and
            // 10.0 give 2.5, and swapping the selectors gives -2.5.
            for (int64_t r = 0; r < T->row_count(); ++r) {
                const auto row = static_cast<uint64_t>(r);
                diff->setDouble(row, columnA->getDouble(row) - columnB->getDouble(row));
            }
            T->column_append(diff);
        }
        m_plot->addRenderable(GeometryWidget_Crossplot::colorSymbols(T, Hdr::Easting, Hdr::Northing, kDiff,
                                                                     m_chkDecimate->isChecked(), symbolSize),
                              0);
    }
    // The axes are always Easting and Northing here, so the map scale method needs no test as in
    // the crossplot tab.
    m_plot->setScaleMethod_0();
    m_plot->mooz();
}

}  // namespace Tarnwick
