/*
 * Reads the first traces of the file in blocks through the header map and feeds each block to two
 * extractions, one for shots and one for stations. The finished extractions supply the counts, the
 * verdicts, the map points and the table pages. scan() clears the old results, refuses an
 * incomplete map, reads, and then keeps each table both in file order and sorted. sort() only
 * chooses which of the kept tables a page shows, so ticking a box reads nothing from the file.
 */
#include "qt/Segy/segytestimportwidget.h"

#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/geometryextraction.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_qt.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace Tarnwick {

namespace {

// Most traces asked for in one read. The default count of 100000 takes up to ten reads; a count of
// 500 shrinks the block to 500 and takes one.
constexpr int64_t kBlockTraces = 10000;

// The "Shot table" / "Station table" page: its sort box above its view.
BoxLayoutWidget* tablePage(QObject* receiver, QCheckBox*& check, SimpleTableWidget*& view)
{
    // The box and the view go back through the reference parameters. The receiver needs a slot
    // named sort(), which SLOT looks up by its text at run time.
    auto* page = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    BoxLayoutWidget* row = page->addHBoxLayoutWidget(0, 3, 3);
    check = row->addCheckBox("Sort by LineNumber/PointNumber", 0, receiver, SLOT(sort()));
    row->addStretch(10);
    view = new SimpleTableWidget;
    page->addWidget(view, 10);
    return page;
}

void showSorted(ColorLabel* label, bool sorted, int64_t conflicts)
{
    if (sorted) label_setText_blue(label, "Yes");
    else label_setText_red(label, QString("No -   %1 order conflicts found").arg(conflicts));
}

void showConsistent(ColorLabel* label, int64_t errors)
{
    // The count itself is the verdict here, while showSorted() is told the verdict apart from its
    // count.
    if (errors == 0) label_setText_blue(label, "Yes");
    else label_setText_red(label, QString("No, %1 errors found").arg(errors));
}

}  // namespace

SegyTestImportWidget::SegyTestImportWidget(std::shared_ptr<Segy> segy, std::shared_ptr<SegyDictionary> dictionary)
    : QSplitter(Qt::Horizontal), m_segy(std::move(segy)), m_dictionary(std::move(dictionary))
{
    setObjectName("SegyTestImportWidget");
    auto* left = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* grid = left->addGridLayoutWidget(0, 3, 3);
    grid->m_layout->setColumnStretch(0, 0);
    grid->m_layout->setColumnStretch(1, 10);
    grid->m_layout->setColumnStretch(2, 0);
    m_maxTracesEdit = grid->addLabeledLineEdit("Max traces to scan", "100000", 0);
    grid->addPushButton("Scan", 0, 2, this, SLOT(scan()));
    // Puts the name in column 0 and returns the still empty value label from column 1 of the same
    // row; the rows left out of the numbering hold blank spacers.
    const auto value = [grid](const QString& name, int row) {
        grid->addLabel(name, row, 0);
        return grid->addColorLabel("", row, 1);
    };
    grid->addLabel(" ", 1, 1);
    m_shotCount = value("Shot count", 2);
    m_stationCount = value("Station count", 3);
    m_traceCount = value("Trace count", 4);
    grid->addLabel(" ", 5, 1);
    m_shotSorted = value("Shot sorted?", 6);
    m_stationSorted = value("Station sorted?", 7);
    grid->addLabel(" ", 8, 1);
    m_shotConsistent = value("Shot coordinates consistent? ", 9);
    m_stationConsistent = value("Station coordinates consistent? ", 10);
    grid->addLabel(" ", 11, 1);
    left->addStretch(10);
    addWidget(left);

    auto* tabs = new QTabWidget;
    m_plot = new Painter_CompositeWidget(nullptr, false, true, 1000, 4);
    tabs->addTab(m_plot, "Map view");
    // tablePage() sets the box and view members here. clearResults() uses the views with no null
    // test, so both pages must exist before the first scan.
    tabs->addTab(tablePage(this, m_shotSortCheck, m_shotView), "Shot table");
    tabs->addTab(tablePage(this, m_stationSortCheck, m_stationView), "Station table");
    addWidget(tabs);
}

SegyTestImportWidget::~SegyTestImportWidget() = default;

void SegyTestImportWidget::clearResults()
{
    // The views get empty tables and the kept ones are dropped, so a sort box ticked afterwards
    // finds null and leaves the empty view alone.
    m_shotView->setTable(std::make_shared<Table>("Shot", 0), true, true);
    m_stationView->setTable(std::make_shared<Table>("Station", 0), true, true);
    m_shotTable.reset();
    m_shotTableSorted.reset();
    m_stationTable.reset();
    m_stationTableSorted.reset();
    for (ColorLabel* l : {m_shotCount, m_stationCount, m_traceCount, m_shotSorted, m_stationSorted, m_shotConsistent,
                          m_stationConsistent})
        l->setText("");
    m_plot->m_plot->clearRenderables();
    m_plot->clearRenderables();
    m_plot->mooz();
}

void SegyTestImportWidget::scan()
{
    // Clearing comes before the map is checked, so that a refusal does not leave the results of an
    // earlier map on view.
    clearResults();
    // Without a map every entry is missing.
    const std::string missing = (m_dictionary ? *m_dictionary : SegyDictionary()).missingCoordinateNames(false, false);
    if (!missing.empty()) {
        AskUser::instance().critical(this, "Cannot scan",
                                     QString::fromStdString("Map does not have required prestack entries\n" + missing));
        return;
    }
    // Qt keeps override cursors on a stack, so each one set needs one restore. A return added
    // between here and restoreOverrideCursor() would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    GeometryExtraction shots(Hdr::Shot);
    GeometryExtraction stations(Hdr::Station);
    const int64_t n = Tools_Qt::readIntClamped(m_maxTracesEdit, 100000, 100, 1000000000);
    const int64_t block = std::min(n, kBlockTraces);
    int64_t total = 0;
    // Without a usable file the reading is skipped but the steps below still run, and the trace
    // count reads 0.
    if (m_segy && m_segy->valid() && m_segy->path().valid()) {
        const int64_t fileTraces = m_segy->traceCount();
        for (int64_t first = 0; first < n; first += block) {
            // Past the end of the file a read yields no traces: stop there.
            if (first >= fileTraces) break;
            auto gather = std::make_shared<Gather>();
            const int32_t read = m_segy->readGather(gather, m_dictionary, false, true, first, block);
            if (read <= 0) break;
            Tools_Gather::computeOffsetAndAzimuth(gather, false);
            shots.addGather(gather, false);
            stations.addGather(gather, false);
            // Adds what arrived, not what was asked for, so a short block at the end of the file
            // counts with its real size.
            total += gather->traceCount();
        }
    }
    shots.finalize();
    stations.finalize();
    m_shotTable = shots.table();
    m_stationTable = stations.table();

    // Shots and stations become two layers of one map, with the same columns for position and
    // colour.
    for (const auto& table : {m_shotTable, m_stationTable}) {
        auto points = std::make_shared<PR_Table>(table);
        points->m_xColumn = "Easting";
        points->m_yColumn = "Northing";
        points->m_colorColumn = "Elevation";
        points->m_colorByColumn = true;
        m_plot->addRenderable(points, 1000);
    }
    m_plot->setHorizontalAxisTitle("Easting");
    m_plot->setVerticalAxisTitle("Northing");
    m_plot->setColorBarTitle("Elevation");
    m_plot->setScaleMethod_0();
    m_plot->mooz();
    QApplication::restoreOverrideCursor();

    // Both sorted tables must be there before sort() runs: a box still ticked from an earlier scan
    // makes it hand them to the views at once.
    m_shotTableSorted = m_shotTable->sort(Hdr::LineNumber, Hdr::PointNumber, {});
    m_stationTableSorted = m_stationTable->sort(Hdr::LineNumber, Hdr::PointNumber, {});
    sort();

    label_setText_black(m_shotCount, QString::fromStdString(int_to_text_grouped(m_shotTable->row_count())));
    label_setText_black(m_stationCount, QString::fromStdString(int_to_text_grouped(m_stationTable->row_count())));
    label_setText_black(m_traceCount, QString::fromStdString(int_to_text_grouped(total)));
    showSorted(m_shotSorted, shots.in_order(), shots.order_conflicts());
    showSorted(m_stationSorted, stations.in_order(), stations.order_conflicts());
    showConsistent(m_shotConsistent, shots.position_errors());
    showConsistent(m_stationConsistent, stations.position_errors());
}

void SegyTestImportWidget::sort()
{
    // A null table means that no scan has finished since the last clearing, and the view is then
    // left as it is.
    if (m_shotTable) m_shotView->setTable(m_shotSortCheck->isChecked() ? m_shotTableSorted : m_shotTable, true, true);
    if (m_stationTable)
        m_stationView->setTable(m_stationSortCheck->isChecked() ? m_stationTableSorted : m_stationTable, true, true);
}

}  // namespace Tarnwick
