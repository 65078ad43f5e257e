/*
 * Shows a residual statics solution from a folder the user picks, as a map, a comparison of five
 * stacks and two tables. The constructor builds the four tabs empty, and select_path then loads
 * the dictionary, the shot and station tables and the stack files. It adds difference columns to
 * the tables before it fills the list of colour columns, so the differences can be mapped too. The
 * map is drawn by reload_plot, which runs after a load and is also the slot of the map's controls.
 */
#include "qt/Residual/residualstaticssolutionwidget.h"

#include "data/Seismic/segydictionary.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/tablecsvfile.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/colorwidgets.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Segy/segywidget_stackcomparison.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_path.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <iostream>

namespace Tarnwick {

namespace {

// The position in this list is the entry number in the stack comparison. The loop in select_path
// runs to 5, so the two must be changed together.
const char* kStacks[] = {"stack_raw.sgy", "stack_pilot_statics.sgy", "stack_xcorr_statics.sgy",
                         "stack_pilot_all.sgy", "stack_xcorr_all.sgy"};

// A solution table; an empty one when the file is missing or holds no line.
std::shared_ptr<Table> solutionTable(const RootPath& file, const std::string& name)
{
    // Never returns null, so select_path can use both tables without testing them even if the
    // folder holds no solution.
    auto table = table_from_csv_file(file, name);
    return table ? table : std::make_shared<Table>(name, 0);
}

}  // namespace

ResidualStaticsSolutionWidget::ResidualStaticsSolutionWidget()
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_dictionary(std::make_shared<SegyDictionary>())
{
    setObjectName("ResidualStaticsSolutionWidget");
    auto* top = addHBoxLayoutWidget(0, 0, 3);
    top->addPushButton("Select solution directory", 0, this, SLOT(select_path()));
    m_pathLabel = top->addColorLabel("", 10);
    Tools_Qt::adjustFontSize(m_pathLabel, 2, false);

    m_tabs = new QTabWidget;
    addWidget(m_tabs, 10);

    auto* map = new QSplitter(Qt::Horizontal);
    auto* left = new QSplitter(Qt::Vertical);
    auto* options = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* grid = options->addGridLayoutWidget(0, 3, 3);
    m_chkShots = grid->addCheckBox("Show shots", 0, 1, this, SLOT(reload_plot()));
    m_chkShots->setChecked(true);
    m_chkStations = grid->addCheckBox("Shot stations", 1, 1, this, SLOT(reload_plot()));
    m_chkStations->setChecked(true);
    m_leSymbolSize = grid->addLabeledLineEdit("Symbol size", "5", 2, this, SLOT(reload_plot()));
    m_comboColor = grid->addLabeledComboStringList("Color column", 3, this, SLOT(reload_plot()));
    options->addStretch(10);
    left->addWidget(options);
    m_histogram = new Painter_ColorHistogram_BoxWidget;
    left->addWidget(m_histogram);
    map->addWidget(left);
    m_plot = new Painter_CompositeWidget(nullptr, false, true, 1000, 4);
    // Ties the histogram beside the map to the inner plot, so it must be created before this line.
    m_plot->m_plot->m_histogramBox = m_histogram;
    map->addWidget(m_plot);
    // With stretch factors 0 and 10, extra width goes to the map and not to the options panel.
    map->setStretchFactor(0, 0);
    map->setStretchFactor(1, 10);
    m_tabs->addTab(map, "Map");

    // The comparison gets the same dictionary object that select_path reads its file into, so the
    // object must be refilled and not replaced.
    m_stacks = new SegyWidget_StackComparison(m_dictionary);
    m_tabs->addTab(m_stacks, "Stacks");
    m_shotView = new SimpleTableView;
    m_tabs->addTab(m_shotView, "Shots");
    m_stationView = new SimpleTableView;
    m_tabs->addTab(m_stationView, "Stations");
}

ResidualStaticsSolutionWidget::~ResidualStaticsSolutionWidget() = default;

void ResidualStaticsSolutionWidget::select_path()
{
    const QString chosen = Tools_Path::getPath("Select residual statics solution directory");
    // Cancelling the dialog returns an empty path and leaves the solution already shown untouched.
    if (chosen.isEmpty()) return;
    label_setText_blue(m_pathLabel, chosen);
    // The folder chosen may be below a data root (a solution the program
    // wrote) or the user's own.
    m_path = VelmoraAppData::root_path_of(chosen.toStdString());
    const RootPath& folder = m_path;
    // Read before the stacks are rescanned at the end, so that they are scanned with this folder's
    // dictionary.
    m_dictionary->readFile(folder.child("dictionary_stack.segy_csv"));
    std::cout << "ResidualStaticsSolutionWidget::select_path() "
              << "m_path " << m_path.text() << std::endl;

    m_shotTable = solutionTable(folder.child("final_shot.csv"), Hdr::Shot);
    // As the file has it: the difference below adds a missing operand.
    const bool shotNcor = m_shotTable->column_exists("Statics_NCOR");
    // The factor -1.0 makes the combination a subtraction: a Statics_NCOR of 12 and a
    // Statics_Pilot of 9 give a Statics_DIFF of 3.
    m_shotTable->column_combine("Statics_NCOR", "Statics_Pilot", -1.0, "Statics_DIFF");
    m_shotView->setTable(m_shotTable);
    m_stationTable = solutionTable(folder.child("final_station.csv"), Hdr::Station);
    m_stationTable->column_combine("Statics_NCOR", "Statics_Pilot", -1.0, "Statics_DIFF");
    m_stationView->setTable(m_stationTable);
    std::cout << "ResidualStaticsSolutionWidget::select_path() "
              << " m_station_table " << m_stationTable->row_count() << " m_shot_table " << m_shotTable->row_count()
              << std::endl;

    // Exact values are optional, and both tables must have them before any comparison with them is
    // added.
    if (m_shotTable->column_exists("Statics_Exact") && m_stationTable->column_exists("Statics_Exact")) {
        // Tests the flag taken before the first combination, because by now the column exists even
        // if the file lacked it. The shot file's answer is used for both tables.
        if (shotNcor) {
            m_shotTable->column_combine("Statics_NCOR", "Statics_Exact", -1.0, "Exact_NCOR_DIFF");
            m_stationTable->column_combine("Statics_NCOR", "Statics_Exact", -1.0, "Exact_NCOR_DIFF");
        }
        m_shotTable->column_combine("Statics_Pilot", "Statics_Exact", -1.0, "Exact_Pilot_DIFF");
        m_stationTable->column_combine("Statics_Pilot", "Statics_Exact", -1.0, "Exact_Pilot_DIFF");
    }
    // The views were given the tables before the difference columns.
    m_shotView->setTable(m_shotTable);
    m_stationView->setTable(m_stationTable);

    // The names come from the station table alone, and reload_plot uses the chosen one for the
    // shot layer as well. They are collected after the combinations, so that the difference
    // columns are included.
    QStringList columns;
    for (int32_t c = 0; c < m_stationTable->column_count(); ++c)
        columns.push_back(QString::fromStdString(m_stationTable->column_name(c)));
    m_comboColor->setStrings(columns);

    for (int i = 0; i < 5; ++i) m_stacks->set_entry_file(i, folder.child(kStacks[i]));
    m_stacks->rescan();
    // Comes last because the plot needs the new tables and the refilled colour list.
    reload_plot();
}

void ResidualStaticsSolutionWidget::reload_plot()
{
    // Both the composite widget and the plot inside it are emptied, so no layer from an earlier
    // solution or setting remains.
    m_plot->m_plot->clearRenderables();
    m_plot->clearRenderables();
    m_plot->mooz();
    // The controls can call this before any folder has been chosen, when the station table is
    // still null. With fewer than two stations the map stays empty, and the shots are not drawn
    // either.
    if (!m_stationTable || m_stationTable->row_count() < 2) {
        m_plot->refresh();
        return;
    }
    const std::string column = m_comboColor->currentText().toStdString();
    const int size = Tools_Qt::readIntClamped(m_leSymbolSize, 3, 3, 21);
    // Makes a new layer on each call, so the two tables share the colour column and symbol size
    // but no layer object.
    const auto layer = [&](const std::shared_ptr<Table>& table) {
        auto r = std::make_shared<PR_Table>();
        r->setTable(table);
        r->m_colorColumn = column;
        r->m_colorByColumn = true;
        r->m_symbolSize = size;
        r->m_symbol = 0;
        m_plot->addRenderable(r, 1000);
    };
    if (m_chkStations->isChecked()) layer(m_stationTable);
    if (m_chkShots->isChecked() && m_shotTable) layer(m_shotTable);
    // The scale is set once the layers have been added, as it would otherwise be set on an empty
    // plot.
    m_plot->setScaleMethod_0();
    m_plot->mooz();
}

}  // namespace Tarnwick
