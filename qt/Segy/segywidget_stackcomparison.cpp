/*
 * Compares post-stack SEG-Y files by showing one section of one file at a time, cut along an
 * inline or crossline picked on a map. Each SWSC_Entry holds a file's traces, its grid, the two
 * cut sections and its row of controls. A new file or a rescan goes through refresh, which chooses
 * the map grid, cuts the sections and then calls handle_visible and handle_radio to rebuild the
 * plot. Map clicks and plane changes join at the cutting step, display options at handle_radio.
 * The picked inline and crossline are kept in m_mapRenderable, which serves both the map drawing
 * and the cutting.
 */
#include "qt/Segy/segywidget_stackcomparison.h"

#include "data/Gather/gather.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/colorpicker.h"
#include "qt/Shared/tools_path.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <iostream>

namespace Tarnwick {

// The data members start as empty objects, so the methods can use them before a file is chosen.
// The controls are not made here: the widget's constructor must set them before set_file or
// update_segy runs, as both write to them.
SWSC_Entry::SWSC_Entry()
    : m_volume(std::make_shared<Gather>()),
      m_inline(std::make_shared<Gather>()),
      m_crossline(std::make_shared<Gather>()),
      m_segy(std::make_shared<Segy>()),
      m_grid(std::make_shared<Grid3D>())
{
}

SWSC_Entry::~SWSC_Entry() = default;

void SWSC_Entry::set_file(const RootPath& path, const std::shared_ptr<SegyDictionary>& dictionary)
{
    m_valid = false;
    m_segy->setFileName(path, false);
    if (m_segy->valid())
        label_setText_blue(m_fileLabel, QString::fromStdString(path.text()));
    else label_setText_red(m_fileLabel, "Not a valid SEGY file");
    // Also called for a file that is not valid, because update_segy is what drops the previous
    // file's traces and locks its controls.
    update_segy(dictionary);
}

// Resets the entry first and rebuilds it afterwards, so an early return or a failed grid leaves an
// entry without traces that cannot be selected.
void SWSC_Entry::update_segy(const std::shared_ptr<SegyDictionary>& dictionary)
{
    m_valid = false;
    // On the early return below m_grid still points to the previous grid. Marking it invalid keeps
    // refresh from taking it for the map.
    m_grid->m_valid = false;
    // New objects are made instead of emptying the old ones, since the section plot may still hold
    // one of them through m_displayed until handle_radio runs.
    m_volume = std::make_shared<Gather>();
    m_inline = std::make_shared<Gather>();
    m_crossline = std::make_shared<Gather>();
    m_chkVisible->setEnabled(false);
    m_chkVisible->setChecked(false);
    m_radSelected->setEnabled(false);
    m_statusLabel->clear();
    if (!m_segy->valid() || !dictionary) return;
    m_grid = Grid3D::create_from_segy(m_segy, dictionary);
    if (m_grid->m_valid) {
        label_setText_green(m_statusLabel, "Grid OK");
        // The traces are held in memory so that later sections are cut from m_volume without going
        // back to the file. The read starts at trace 0 and asks for no more than kMaxTraces.
        m_segy->readGather(m_volume, dictionary, true, true, 0, kMaxTraces);
        std::cout << "SWSC_Entry::update_segy " << m_volume->traceCount() << std::endl;
    } else {
        label_setText_red(m_statusLabel, QString::fromStdString(m_grid->m_message));
    }
    // Set last, once the grid's state is known; the cutting, the visible list and the key handling
    // all rely on this flag.
    m_valid = m_grid->m_valid;
    m_radSelected->setEnabled(m_valid);
    m_chkVisible->setEnabled(m_valid);
    // A newly loaded file starts out visible if its grid is good.
    m_chkVisible->setChecked(m_valid);
}

void SWSC_Entry::reload_subgathers(int32_t inlineNumber, int32_t crosslineNumber)
{
    // The old sections go first, so an invalid entry ends up with empty ones and not with those of
    // an earlier file or position.
    m_inline = std::make_shared<Gather>();
    m_crossline = std::make_shared<Gather>();
    if (!m_valid) return;
    // The same number is both lower and upper bound, which picks a single line: 120 and 120 leave
    // the traces whose Inline is 120.
    m_inline = m_volume->subset_Int("Trace", "Inline", inlineNumber, inlineNumber, true);
    m_crossline = m_volume->subset_Int("Trace", "Crossline", crosslineNumber, crosslineNumber, true);
    // A null result is replaced by an empty gather, so both section pointers stay usable after
    // this method.
    if (!m_inline) m_inline = std::make_shared<Gather>();
    if (!m_crossline) m_crossline = std::make_shared<Gather>();
}

// A null dictionary is replaced by a new one, which lets refresh call m_dictionary without a test.
// The whole window is built here but no file is loaded; the sections stay empty until
// set_entry_file or open_segy brings one in.
SegyWidget_StackComparison::SegyWidget_StackComparison(const std::shared_ptr<SegyDictionary>& dictionary)
    : QSplitter(Qt::Vertical),
      m_dictionary(dictionary ? dictionary : std::make_shared<SegyDictionary>()),
      m_mapGrid(std::make_shared<Grid3D>()),
      m_mapRenderable(std::make_shared<PR_Grid3D>(nullptr)),
      m_wiggles(std::make_shared<PR_Wiggles>()),
      m_mapClickUIH(std::make_shared<MouseClickUIH>()),
      m_mapMoveUIH(std::make_shared<MouseMoveUIH>()),
      m_mapKeyUIH(std::make_shared<KeyClickUIH>()),
      m_clickUIH(std::make_shared<MouseClickUIH>()),
      m_moveUIH(std::make_shared<MouseMoveUIH>()),
      m_keyUIH(std::make_shared<KeyClickUIH>())
{
    setObjectName("SegyWidget_StackComparison");
    // Until the first click on the map, sections are cut at inline 0 and crossline 0, whether or
    // not a file has such lines.
    m_mapRenderable->m_inline = 0;
    m_mapRenderable->m_crossline = 0;
    // The map and the section each have their own event objects. The handlers ignore their
    // argument and read the matching member, so a handler must stay connected to the object it
    // reads.
    connect(m_mapClickUIH.get(), &UIH::userEvent, this, &SegyWidget_StackComparison::handleMapLeftClick);
    connect(m_mapMoveUIH.get(), &UIH::userEvent, this, &SegyWidget_StackComparison::handleMapMouseMove);
    connect(m_mapKeyUIH.get(), &UIH::userEvent, this, &SegyWidget_StackComparison::handleMapKeyClick);
    connect(m_clickUIH.get(), &UIH::userEvent, this, &SegyWidget_StackComparison::handleLeftClick);
    connect(m_moveUIH.get(), &UIH::userEvent, this, &SegyWidget_StackComparison::handleMouseMove);
    connect(m_keyUIH.get(), &UIH::userEvent, this, &SegyWidget_StackComparison::handleKeyClick);

    auto* upper = new QSplitter(Qt::Horizontal);
    auto* files = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* top = files->addHBoxLayoutWidget(0, 3, 3);
    top->addPushButton("Rescan SEGY", 0, this, SLOT(rescan()));
    m_dictionaryStatus = top->addColorLabel(" ", 10);
    m_dictionaryStatus->setText(" ");
    auto* grid = files->addGridLayoutWidget(0, 3, 3);
    for (int i = 0; i < kEntryCount; ++i) {
        auto entry = std::make_shared<SWSC_Entry>();
        entry->m_fileLabel = grid->addColorLabel("", i, 0);
        // The button is kept because open_segy finds the row by comparing it with the sender of
        // the click.
        entry->m_selectButton = grid->addToolButton(QIcon(":Images/Open file.png"), "Select file", i, 1, this,
                                                    SLOT(open_segy()));
        entry->m_statusLabel = grid->addColorLabel("", i, 2);
        label_setText_red(entry->m_statusLabel, "SEGY not valid");
        entry->m_chkVisible = grid->addCheckBox("Visible", i, 3, this, SLOT(handle_visible()));
        // The row stays locked until update_segy finds a valid grid for its file.
        entry->m_chkVisible->setEnabled(false);
        entry->m_radSelected = grid->addRadioButton("Selected", i, 4, this, SLOT(handle_radio()));
        entry->m_radSelected->setEnabled(false);
        m_entries.push_back(entry);
    }
    // Spare width goes to the file name and the status text at 10 to 2: of 120 spare pixels the
    // name gets about 100 and the status 20. The other columns keep their own size.
    for (const auto& [column, stretch] : {std::pair{0, 10}, {1, 0}, {2, 2}, {3, 0}, {4, 0}})
        grid->m_layout->setColumnStretch(column, stretch);
    files->addStretch(10);
    upper->addWidget(files);

    auto* optionTabs = new QTabWidget;
    auto* options = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    options->setMinimumWidth(200);
    GridLayoutGroupBox* wiggle = options->addGridLayoutGroupBox("Wiggle display", 0, 3, 3);
    m_overlap = wiggle->addLabeledLineEdit("Wiggle overlap", "2.8", 0);
    m_clip = wiggle->addLabeledLineEdit("Wiggle clipping", "1.3", 1);
    // The display options all lead to handle_radio, which reads the controls again through
    // prep_pr, so a new option needs no redraw path of its own.
    m_applyClip = wiggle->addCheckBox("Apply", 1, 2, this, SLOT(handle_radio()));
    m_fillPositive = wiggle->addCheckBox("Fill positive", 2, 0, this, SLOT(handle_radio()));
    m_fillPositive->setChecked(true);
    m_colorPositive = new ColorPicker(QColor(0, 0, 0, 255));
    wiggle->addWidget(m_colorPositive, 2, 1);
    m_fillNegative = wiggle->addCheckBox("Fill negative", 3, 0, this, SLOT(handle_radio()));
    m_colorNegative = new ColorPicker(QColor(255, 0, 0, 255));
    wiggle->addWidget(m_colorNegative, 3, 1);
    m_minSpacing = wiggle->addLabeledLineEdit("Minimum trace spacing (pixel)", "1", 4);
    m_individualScaling = wiggle->addCheckBox("Individual trace scaling", 5, 1, this, SLOT(handle_radio()));
    m_individualScaling->setChecked(true);
    m_transition = wiggle->addLabeledLineEdit("Color - Wiggle transition", "500", 6);
    // Number fields act on Return only, so a half-typed value does not redraw the section. The
    // colour pickers below act as soon as a colour changes.
    for (QLineEdit* e : {m_overlap, m_clip, m_minSpacing, m_transition})
        connect(e, &QLineEdit::returnPressed, this, &SegyWidget_StackComparison::handle_radio);
    for (ColorPicker* c : {m_colorPositive, m_colorNegative})
        connect(c, &ColorPicker::colorChanged, this, &SegyWidget_StackComparison::handle_radio);
    options->addStretch(10);
    optionTabs->addTab(options, "Options");
    upper->addWidget(optionTabs);
    addWidget(upper);

    auto* lower = new QSplitter(Qt::Horizontal);
    auto* mapTabs = new QTabWidget;
    auto* mapPage = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* values = mapPage->addGridLayoutWidget(0, 3, 3);
    m_selectedInline = values->addLabeledValue("Selected inline", "", 0, Qt::AlignLeft | Qt::AlignVCenter);
    m_selectedCrossline = values->addLabeledValue("Selected crossline", "", 1, Qt::AlignLeft | Qt::AlignVCenter);
    m_plane = values->addLabeledComboBox("Select inline or crossline", 2);
    // The items go in before the signal is connected, because adding the first one moves the index
    // from -1 to 0 and makes the combo box emit currentIndexChanged.
    m_plane->addItems({"Inline", "Crossline"});
    connect(m_plane, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SegyWidget_StackComparison::handle_plane_combo);
    m_mouseInline = values->addLabeledValue("Mouse location inline", "", 3, Qt::AlignLeft | Qt::AlignVCenter);
    m_mouseCrossline = values->addLabeledValue("Mouse location crossline", "", 4, Qt::AlignLeft | Qt::AlignVCenter);
    m_mapPlot = new Painter_CompositeWidget(nullptr, true, false, 1, 4);
    mapPage->addWidget(m_mapPlot, 10);
    mapTabs->addTab(mapPage, "Map");
    lower->addWidget(mapTabs);
    auto* sectionTabs = new QTabWidget;
    auto* sectionPage = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    m_sectionLabel = sectionPage->addColorLabel("label", 0, Qt::AlignCenter);
    m_sectionPlot = new Painter_CompositeWidget(nullptr, false, true, 2, 4);
    sectionPage->addWidget(m_sectionPlot, 10);
    sectionTabs->addTab(sectionPage, "Compare stacks");
    lower->addWidget(sectionTabs);
    lower->setStretchFactor(1, 10);
    addWidget(lower);
    setStretchFactor(1, 10);
    // Until this point handle_plane_combo returns at once, since it would reach plots that did not
    // exist yet. Keep this as the last step.
    m_constructing = false;
}

SegyWidget_StackComparison::~SegyWidget_StackComparison() = default;

// Loads the file into its entry but does not touch the map or the section; they follow with the
// next refresh, for which false is enough. An index outside the entries is ignored.
void SegyWidget_StackComparison::set_entry_file(int index, const RootPath& path)
{
    if (index < 0 || index >= static_cast<int>(m_entries.size())) return;
    m_entries[static_cast<size_t>(index)]->set_file(path, m_dictionary);
}

// With rescan true the files are read again with the present dictionary; with false the data that
// set_file has just loaded is used, which saves a second read.
void SegyWidget_StackComparison::refresh(bool rescan)
{
    m_mapPlot->clearPlot();
    // Emptied so that the loop below can take the first valid grid in row order. If entry 0 is
    // invalid and entries 1 and 2 are valid, the map shows the grid of entry 1.
    m_mapGrid.reset();
    if (m_dictionary->isStack()) label_setText_darkgreen(m_dictionaryStatus, "Segy dictionary OK");
    else label_setText_red(m_dictionaryStatus, "Segy dictionary does not have poststack entries");
    for (const auto& entry : m_entries) {
        // Must come before the grid test, as it replaces the entry's grid.
        if (rescan) entry->update_segy(m_dictionary);
        if (!m_mapGrid && entry->m_grid && entry->m_grid->m_valid) m_mapGrid = entry->m_grid;
    }
    // Guarantees a grid object after each refresh, even if it is not valid, so the test below
    // needs no null check.
    if (!m_mapGrid) m_mapGrid = std::make_shared<Grid3D>();
    m_mapRenderable->m_grid = m_mapGrid;
    if (m_mapGrid->m_valid) {
        m_mapRenderable->m_gridLines = true;
        m_mapRenderable->m_showValues = true;
        m_mapRenderable->m_valuesName = "Fold";
        m_mapRenderable->m_useMask = true;
        m_mapRenderable->m_maskName = "Valid";
        // The plot was cleared above, so the layers and event objects are added again on each
        // refresh. Without a valid grid nothing is added and the map stays blank.
        m_mapPlot->addRenderable(m_mapRenderable, 1000);
        m_mapPlot->addOverlay(m_mapRenderable, 1000);
        m_mapPlot->setScaleMethod_0();
        m_mapPlot->addUIH(m_mapClickUIH);
        m_mapPlot->addUIH(m_mapMoveUIH);
        m_mapPlot->addUIH(m_mapKeyUIH);
    }
    m_mapPlot->mooz();
    // Has to precede handle_visible, which ends by putting one of these sections on the plot; in
    // the other order it would show the old cut.
    reload_subgathers();
    handle_visible();
}

void SegyWidget_StackComparison::rescan() { refresh(true); }

void SegyWidget_StackComparison::rebuildVisible()
{
    m_visible.clear();
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const auto& e = m_entries[i];
        // Locked first and released only for valid entries that are ticked, so a hidden file
        // cannot be selected by mouse.
        e->m_radSelected->setEnabled(false);
        if (e->m_valid && e->m_chkVisible->isChecked()) {
            m_visible.push_back(int(i));
            e->m_radSelected->setEnabled(true);
        }
    }
    // The selection goes back to the first visible entry on each rebuild. With entries 0, 1 and 3
    // visible and 3 selected, hiding 1 moves it to 0. With none visible the buttons are left as
    // they are.
    if (!m_visible.empty()) m_entries[size_t(m_visible.front())]->m_radSelected->setChecked(true);
}

void SegyWidget_StackComparison::handle_visible()
{
    // The order counts: rebuildVisible may move the selection, and handle_radio draws what the
    // buttons then say.
    rebuildVisible();
    handle_radio();
}

void SegyWidget_StackComparison::reload_subgathers()
{
    // Hidden and unselected entries are cut too, all at the same numbers, so switching between
    // files shows the same line without cutting again.
    for (const auto& e : m_entries) e->reload_subgathers(m_mapRenderable->m_inline, m_mapRenderable->m_crossline);
}

void SegyWidget_StackComparison::reload_plots()
{
    m_displayed.reset();
}

void SegyWidget_StackComparison::handleDisplay()
{
    handle_radio();
}

// Copies the option controls into the wiggle renderer, which does not look at them itself. The
// clip value is passed on even when its box is not ticked; m_applyClip says whether it counts.
void SegyWidget_StackComparison::prep_pr()
{
    m_wiggles->m_overlap = float(Tools_Qt::readDoubleClamped(m_overlap, 1.5, 0.5, 20.0));
    m_wiggles->m_clip = float(Tools_Qt::readDoubleClamped(m_clip, 1.5, 0.5, 20.0));
    m_wiggles->m_applyClip = m_applyClip->isChecked();
    m_wiggles->m_fillPositive = m_fillPositive->isChecked();
    m_wiggles->m_colorPositive = m_colorPositive->m_color;
    m_wiggles->m_fillNegative = m_fillNegative->isChecked();
    m_wiggles->m_colorNegative = m_colorNegative->m_color;
    m_wiggles->m_minSpacing = Tools_Qt::readIntClamped(m_minSpacing, 1, 1, 100);
    m_wiggles->m_individualScaling = m_individualScaling->isChecked();
}

// Rebuilds the section from nothing on each call: state and plot are cleared, the checked entry is
// looked up, the options are read again and the layers are added. Callers therefore need not say
// what has changed, but the sections must already have been cut.
void SegyWidget_StackComparison::handle_radio()
{
    m_sectionLabel->setText("");
    m_displayed.reset();
    // Stays -1 if no button is checked. handleKeyClick then searches upwards from entry 0, while
    // the keys for the other direction find nothing.
    m_selected = -1;
    m_sectionPlot->clearPlot();
    std::string key;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const auto& e = m_entries[i];
        if (!e->m_radSelected->isChecked()) continue;
        const bool inlinePlane = m_plane->currentIndex() == 0;
        // Along a fixed inline the crossline changes from trace to trace, so the axis takes the
        // other name: the section of inline 120 is labelled by Crossline.
        key = inlinePlane ? "Crossline" : "Inline";
        m_displayed = inlinePlane ? e->m_inline : e->m_crossline;
        m_sectionLabel->setText(QString::fromStdString(e->m_segy->path().text()));
        m_selected = int(i);
    }
    m_sectionPlot->setHorizontalAxisTitle(QString::fromStdString(key));
    // The renderer is given the gather even when it is null, which releases the previous one; in
    // that case it is not added to the plot below.
    m_wiggles->setGather(m_displayed);
    m_wiggles->m_axisMode = 1;
    m_wiggles->m_axisTable = "Trace";
    m_wiggles->m_axisColumn = key;
    prep_pr();
    // clearPlot above is followed by adding the event objects again, so the arrow keys keep
    // working on the new section.
    m_sectionPlot->addUIH(m_clickUIH);
    m_sectionPlot->addUIH(m_moveUIH);
    m_sectionPlot->addUIH(m_keyUIH);
    if (m_displayed) m_sectionPlot->addRenderable(m_wiggles, 0);
    m_sectionPlot->addOverlay(std::make_shared<PR_AxisLines>(true, false), 1000);
    m_sectionPlot->setScaleMethod_2();
    m_sectionPlot->mooz();
}

void SegyWidget_StackComparison::open_segy()
{
    // One slot serves the buttons of all rows; the sender tells which one was clicked.
    QObject* from = sender();
    for (const auto& e : m_entries) {
        if (e->m_selectButton != from) continue;
        const QString path =
            Tools_Path::getOpenFileName(this, "Select SEGY file", "SEGY file (*.sgy *.segy);;All files (*.*)");
        // A cancelled dialog leaves the entry and the plots as they were.
        if (path.isEmpty()) return;
        e->set_file(VelmoraAppData::root_path_of(path.toStdString()), m_dictionary);
        // set_file has already read the file, so refresh is told not to read the entries again.
        refresh(false);
        return;
    }
}

void SegyWidget_StackComparison::setLineFlags()
{
    // The map marks the line that is being cut, one flag for each index of the combo box.
    m_mapRenderable->m_showInline = m_plane->currentIndex() == 0;
    m_mapRenderable->m_showCrossline = m_plane->currentIndex() == 1;
}

void SegyWidget_StackComparison::renderMap()
{
    m_mapPlot->repaintPlot();
}

void SegyWidget_StackComparison::handleMapLeftClick(UIH*)
{
    const double x = m_mapClickUIH->WorldX, y = m_mapClickUIH->WorldY;
    if (m_mapGrid) {
        // The click is turned into line numbers with the map's grid, and these numbers then serve
        // all files, including those with another grid. They must be stored before
        // reload_subgathers, which reads them from the renderable.
        m_mapRenderable->m_inline = m_mapGrid->inline_index_of(x, y);
        m_mapRenderable->m_crossline = m_mapGrid->crossline_index_of(x, y);
    }
    setLineFlags();
    label_setText_blue(m_selectedInline, QString::number(m_mapRenderable->m_inline));
    label_setText_blue(m_selectedCrossline, QString::number(m_mapRenderable->m_crossline));
    renderMap();
    reload_subgathers();
    handle_radio();
}

void SegyWidget_StackComparison::handleMapMouseMove(UIH*)
{
    // Moving the mouse updates only the cursor and the two labels. The selected line and the
    // sections stay as they are until a click.
    m_mapRenderable->m_showCursor = true;
    m_mapRenderable->m_cursorX = m_mapMoveUIH->WorldX;
    m_mapRenderable->m_cursorY = m_mapMoveUIH->WorldY;
    int32_t il = 0, xl = 0;
    if (m_mapGrid) {
        il = m_mapGrid->inline_index_of(m_mapMoveUIH->WorldX, m_mapMoveUIH->WorldY);
        xl = m_mapGrid->crossline_index_of(m_mapMoveUIH->WorldX, m_mapMoveUIH->WorldY);
    }
    label_setText_red(m_mouseInline, QString::number(il));
    label_setText_red(m_mouseCrossline, QString::number(xl));
    renderMap();
}

void SegyWidget_StackComparison::handle_plane_combo(int)
{
    if (m_constructing) return;
    // Only the direction changes here; the picked inline and crossline stay, so the new section
    // crosses the old one at the same point.
    setLineFlags();
    renderMap();
    reload_subgathers();
    handle_radio();
}

void SegyWidget_StackComparison::handleKeyClick(UIH*)
{
    const int key = m_keyUIH->Key;
    const int count = int(m_entries.size());
    // The same condition as in rebuildVisible, so the keys reach only entries whose button is
    // enabled.
    const auto eligible = [&](int i) {
        const auto& e = m_entries[size_t(i)];
        return e->m_valid && e->m_chkVisible->isChecked();
    };
    // Each search stops at the first match and does not wrap around. With entries 0, 2 and 3
    // visible and 0 selected, Right goes to 2, then to 3, and then does nothing.
    int found = -1;
    if (key == Qt::Key_Left || key == Qt::Key_Up) {
        for (int i = m_selected - 1; i >= 0 && found < 0; --i)
            if (eligible(i)) found = i;
    } else if (key == Qt::Key_Right || key == Qt::Key_Down) {
        for (int i = m_selected + 1; i < count && found < 0; ++i)
            if (eligible(i)) found = i;
    }
    // Other keys end here as well, without redrawing.
    if (found < 0) return;
    m_entries[size_t(found)]->m_radSelected->setChecked(true);
    // Called directly, as setChecked does not emit the clicked signal that a mouse press would.
    handle_radio();
}

void SegyWidget_StackComparison::handleLeftClick(UIH*) {}

void SegyWidget_StackComparison::handleMouseMove(UIH*) {}

void SegyWidget_StackComparison::handleMapKeyClick(UIH*) {}

}  // namespace Tarnwick
