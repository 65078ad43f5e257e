/*
 * Builds the launcher window: a tab with lists of tools and their descriptions, and a tab with the
 * change log. The text of an item ties everything together, since list_make files it in m_itemMap
 * and the hover and click handlers look it up in two static tables. Hovering builds an HTML
 * description, while clicking calls a member function that starts a separate process or opens a
 * dialog in this one. A one-second timer and signals from the message receiver drive the remaining
 * slots.
 */
#include "qt/Shell/cardovaneppwidget.h"

#include "data/ProgramLogic/ipc_receiver.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/htmlpage.h"
#include "qt/PyTorch/trainunetwizard.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/helptextbrowser.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/toolstart.h"
#include "qt/Shell/changelog.h"
#include "qt/Synthetic/syntheticdialogs.h"

#include <QApplication>
#include <QIcon>
#include <QListWidget>
#include <QToolBox>
#include <QVBoxLayout>

#include <iostream>

namespace Tarnwick {

namespace {

// The item texts, one per tool; each is also the item's key.
constexpr const char* kSelectRoots = "Select VelmoraData directories";
// The tables below refer to these constants, so a rewording here changes the label and the lookups
// together. The texts must differ from each other: for two equal ones m_itemMap would keep only
// the list added last, and both table searches would stop at the first match.
constexpr const char* kCardovane = "Launch Cardovane application window";
constexpr const char* kVelmora = "Launch Velmora application window";
constexpr const char* kCardovaneTomo = "Run tomography on Cardovane projects using MPI code";
constexpr const char* kSeismicView = "Seismic viewer and dictionary editor";
constexpr const char* kMpi = "MPI test - checks binary and lib paths";
constexpr const char* kMpi2 = "MPI test - checks database I/O privileges";
constexpr const char* kMpiSpeed = "MPI test - speed/threading QC check";
constexpr const char* kSlurm = "Slurm MPI test - checks binary and lib paths";
constexpr const char* kSlurm2 = "Slurm MPI test - checks database I/O privileges";
constexpr const char* kSlurmSpeed = "Slurm MPI test - speed/threading QC check";
constexpr const char* kGpu = "Test GPU/Cuda availability";
constexpr const char* kTrainVelmora = "Train new model using Velmora project data";
constexpr const char* kTrainCardovane = "Train new model using Cardovane project data";
constexpr const char* kPickerCardovane = "Run Oxlark on Cardovane project";
constexpr const char* kPickerSegy = "Run Oxlark on SEGY data";
constexpr const char* kHalt = "Halt all training - models will be saved";
constexpr const char* kFtgNew = "Create a new FTG project";
constexpr const char* kFtgOpen = "Open an existing FTG project";
constexpr const char* kSynthLayers = "3D synthetic for refraction statics testing: layers";
constexpr const char* kSynthV0kZ = "3D synthetic for refraction statics testing: V0 + kZ";
constexpr const char* kSynthReflection = "Very simple reflector synthetics";
constexpr const char* kSynth2D = "Collection of random synthetic 2D lines";
constexpr const char* kDepthBuilder = "Create a depth model using a Velmora model and well logs";
constexpr const char* kUpholes = "Uphole survey manager";
constexpr const char* kWells = "Well collection - well list and LAS files";
// Has a description but no entry in clickActions; handle_item_clicked starts it by a direct
// comparison.
constexpr const char* kVolumeEditor = "Volume editor widget";
constexpr const char* kGlobalMap = "Global basemap - view both Velmora and Cardovane";
constexpr const char* kCompareSegy = "Velocity volume comparison - SEGY files";
constexpr const char* kCompareModel = "Velocity volume comparison - Velmora models";
constexpr const char* kStackViewer = "Stack volume import and viewer";
constexpr const char* kElastic = "Elastic wave equation test display";
constexpr const char* kResidual = "Residual statics computation";
constexpr const char* kResidualViewer = "Residual statics viewer";
constexpr const char* kVelpickerNew = "RMS velocity picker - create new project";
constexpr const char* kVelpickerExisting = "RMS velocity picker - select project";

constexpr const char* kToolBoxStyle =
    "QToolBox::tab { background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #E1E1E1, stop: 0.4 #DDDDDD,stop: 0.5 #D8D8D8, stop: 1.0 #D3D3D3); border-radius: 5px;color: black; }QToolBox::tab:selected { /* italicize selected tabs */ font: italic; color: blue; }";

// One part of an item description: a paragraph, or a bulleted list.
struct Block {
    // Decides how handle_item_entered reads lines: true makes every line a bullet, false uses the
    // first line alone as a paragraph.
    bool list;
    QStringList lines;
};
// Short builders that keep the table below readable. p wraps a single text, ul takes all bullets
// of one list.
Block p(const char* text) { return {false, {text}}; }
Block ul(const QStringList& items) { return {true, items}; }

using Description = std::vector<Block>;

// Hover texts by item. The table is built on the first call and lives until the program ends, so
// the returned reference stays valid. Entries are found by text, so their order has no effect on
// the display. An item may lack an entry, as kHalt does; its page then shows the title alone.
const std::vector<std::pair<const char*, Description>>& descriptions()
{
    // The strings and the two Description values defined ahead of the table are each used by at
    // least two entries, kMonitorLine by four, so a change of wording reaches all of them. They
    // must stay above the table, whose initializer reads them.
    static const char* kMonitorLine = "The test job status will be visible in the Velmora job monitor display";
    static const char* kSpeed = "This can help confirm the correct number of threads and tasks  are being run";
    static const Description trainTail = {
        p("Ideally, the moveout trends should NOT be perfect! They should have a bit of wobble, say +/- 50 ms."),
        p("On the other hand the picks should be as good as possible, although perfection is definitely not required"),
        p("The training job runs in a separate executable")};
    static const char* kRunTime =
        "Run time depends on the GPU. A decent GPU should be able to pick around 30 to 50 million traces per hour. On the other hand the CPU will generally pick just a few million traces per hour.";
    static const char* kFtg = "Full Tensor Gradiometry analysis - beta code";
    static const char* kSynthFirst = "Create synthetic P-P and (optionally) P-SV data. ";
    static const char* kSynthUse =
        "The synthetics may be used to test auto pickers, tomography algorithms, delay time solutions, and P-SV analysis code.";
    static const char* kSynthFlat = "The refractors are perfectly flat, allowing easy computation of exact travel times";
    static const Description compare = {
        p("Detailed comparison of near surface velocity models created by different applications. "),
        p("NOTE - the velocity volumes may use different grids and different sample intervals.Velmora will interpolate the second volume to match the first")};
    // Joins an entry's own blocks with a shared ending. The head is taken by value and extended,
    // so the shared tail stays unchanged for the next entry. For kTrainVelmora a paragraph and a
    // list plus the three blocks of trainTail give five blocks.
    auto with = [](Description head, const Description& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    static const std::vector<std::pair<const char*, Description>> table = {
        {kSelectRoots,
         {p("Select one or more VelmoraData paths. These paths may be on the local machine, the network, or a USB drive")}},
        {kCardovane,
         {p("Starts Cardovane in a separate executable."), p("Cardovane may also be started with this command:"),
          p("$java -Xmx8000M -Xms8000M -jar Cardovane.jar")}},
        {kVelmora,
         {p("Starts Velmora in a separate executable."),
          p("Velmora may also be started from the repository folder with this command:"),
          p("scripts/run LCVelmora")}},
        {kCardovaneTomo,
         {p("This option allows Cardovane VNS tomography inversions  to be run using Velmora code."),
          ul({"The jobs may be run either on a cluster or on the local machine.",
              "Cardovane may be used while the inversions  are running.",
              "Any number of inversions may be run simultaneously  on any number of projects. Subject to hardware limitations, of course."})}},
        {kSeismicView, {p("The display is opened in a new executable. Any number may be opened. ")}},
        {kMpi,
         {p("This allows you to confirm that your MPI installation  is compatible with the current version of Velmora."),
          p(kMonitorLine)}},
        {kMpi2,
         {p("This allows you to confirm that your MPI installation  is compatible with the current version of Velmora,  and also checks database access"),
          p(kMonitorLine)}},
        {kMpiSpeed, {p(kSpeed)}},
        {kSlurm,
         {p("Tests Slurm scheduler and confirms that your MPI installation  is compatible with the current version of Velmora."),
          p(kMonitorLine)}},
        {kSlurm2,
         {p("Tests Slurm scheduler, confirms that your MPI installation  is compatible with the current version of Velmora,  and also checks database access"),
          p(kMonitorLine)}},
        {kSlurmSpeed, {p(kSpeed)}},
        {kGpu,
         {p("This is a quick test to determine whether or not the GPU  is available for Oxlark applications. "),
          p("If not, Oxlark will run on the CPU. This is of course much slower, but still usable.")}},
        {kTrainVelmora,
         with({p("Very easily train new Oxlark models by selecting any number of Merges (AKA projects), subject to the following constraints: "),
               ul({"Each Merge must have a moveout trend defined", "Each Merge must have good first break picks"})},
              trainTail)},
        {kTrainCardovane,
         with({p("Very easily train new Oxlark models by selecting any number of Cardovane projects, subject to the following constraints: "),
               ul({"Each Project must have a moveout trend defined",
                   "Each Project must have good first break picks"})},
              trainTail)},
        {kPickerCardovane,
         {p("Run Oxlark on any Cardovane project that has a moveout trend defined. The trend should be as accurate as possible."),
          p(kRunTime),
          p("Any number of Cardovane Oxlark jobs may be run at the same time, subject to GPU/hardware limitations ")}},
        {kPickerSegy,
         {p("Run Oxlark on any SEGY file that has prestack shot/station headers defined.Once the file has been scanned you can define a moveout trend. The trend should be as accurate as possible."),
          p(kRunTime),
          p("Any number of Cardovane/SEGY/Velmora Oxlark jobs may be run at the same time, subject to GPU/hardware limitations ")}},
        {kFtgNew, {p(kFtg)}},
        {kFtgOpen, {p(kFtg)}},
        {kSynthLayers, {p(kSynthFirst), p(kSynthUse), p(kSynthFlat)}},
        {kSynthV0kZ,
         {p(kSynthFirst), p("The near surface velocity is defined by V) + k. "), p(kSynthUse), p(kSynthFlat)}},
        {kSynthReflection,
         {p("The creates a SEGY containing simple CMP gathers.  The data a number of reflectors defined by Velocity, Eta, amplitude at zero offset, and amplitude at max offset.  The amplitude values are used to mimic an AVO response."),
          p("The synthetics are used to test the RMS velocity/eta autopicker.")}},
        {kSynth2D,
         {p("Create a large number of randomly oriented 2D lines in GLI3D format. "),
          p("The purpose is to test the ability of Velmora and Cardovane to handle giant  (100,000 sq km) sparse surveys.")}},
        {kDepthBuilder,
         {p("Experimental application used to generate initial depth models using a Velmora near surface model (VNS, AANS, or DT) and  well log information.")}},
        {kUpholes,
         {p("Create, fill and view the uphole surveys of a VelmoraData directory: depth-time or depth-interval velocity locations, shown on a map and as curves."),
          p("The surveys may then be used by the AANS and VNS models.")}},
        {kWells,
         {p("Build the well collection of the VelmoraData directory: load the well list from a CSV file, catalogue every LAS file below a folder, query both with SQL, and view the curves and headers of one LAS file.")}},
        {kVolumeEditor,
         {p("Open a new stand-alone volume editor. The editor may be used to, for example, import a velocity field from SEGY.Any number may be opened.")}},
        {kGlobalMap,
         {p("Select any number of Velmora and Cardovane projects to view on a basemap."),
          p("The same projection is assumed. Future versions will fix this limitation.")}},
        {kCompareSegy, compare},
        {kCompareModel, compare},
        {kStackViewer, {p("Stand-alone application to import and view 3D stacks.")}},
        {kElastic, {p("Stand-alone application to test 2D elastic wave equation")}},
        {kResidual,
         {p("Stand-alone residual statics application using SEGY files."),
          p("Does not require either Cardovane or Velmora")}},
        {kResidualViewer, {p("Stand-alone application to view the output of the  residual statics computation")}},
        {kVelpickerNew,
         {p("Stand-alone RMS velocity picking application using SEGY files."),
          p("Does not require either Cardovane or Velmora")}},
        {kVelpickerExisting, {p("Select existing RMS velocity picking application using SEGY files.")}},
    };
    return table;
}

// The click action of each item (a slot of the launcher, or a tool start).
using Action = void (CardovanePPWidget::*)();
// Maps an item text to a member function without arguments, called on the launcher that received
// the click. To add a tool, define its text, put it in a list_make call in the constructor, and
// add an entry here and one in descriptions. An item that is in a list but has no action here does
// nothing when clicked, unless handle_item_clicked treats it separately.
const std::vector<std::pair<const char*, Action>>& clickActions()
{
    using W = CardovanePPWidget;
    static const std::vector<std::pair<const char*, Action>> table = {
        {kSelectRoots, &W::velmora_data_paths},
        {kCardovane, &W::cardovane},
        {kVelmora, &W::velmora},
        {kCardovaneTomo, &W::cardovanetomo},
        {kSeismicView, &W::seismic_view},
        {kMpi, &W::test_mpi},
        {kMpi2, &W::test_mpi2},
        {kMpiSpeed, &W::test_mpiSpeed},
        {kSlurm, &W::test_slurm},
        {kSlurm2, &W::test_slurm2},
        {kSlurmSpeed, &W::test_slurmSpeed},
        {kGpu, &W::test_gpu},
        {kTrainVelmora, &W::train_velmora_segmentation},
        {kTrainCardovane, &W::train_cardovane_segmentation},
        {kPickerCardovane, &W::picker_cardovane},
        {kPickerSegy, &W::picker_segy},
        {kHalt, &W::halt},
        {kFtgNew, &W::ftg_new},
        {kFtgOpen, &W::ftg_open},
        {kSynthLayers, &W::create_synthetic_3D},
        {kSynthV0kZ, &W::create_synthetic_3D_V0kZ},
        {kSynthReflection, &W::create_synthetic_reflection_3D},
        {kSynth2D, &W::create_synthetic_2D},
        {kDepthBuilder, &W::depth_builder},
        {kUpholes, &W::upholes},
        {kWells, &W::well_collection},
        {kGlobalMap, &W::global_map},
        {kCompareSegy, &W::volume_compare_segy},
        {kCompareModel, &W::volume_compare_model},
        {kStackViewer, &W::stack_viewer},
        {kElastic, &W::elastic2d},
        {kResidual, &W::residual_using_segy},
        {kResidualViewer, &W::residual_newViewer},
        {kVelpickerNew, &W::velpicker_new},
        {kVelpickerExisting, &W::velpicker_existing},
    };
    return table;
}

}  // namespace

// Builds the whole window first and connects the receiver and the timer last, so slots that run
// from then on find the labels and tabs in place.
CardovanePPWidget::CardovanePPWidget() : QTabWidget(nullptr)
{
    // The page is a vertical layout, so the order of the add calls is the order on screen: tool
    // lists, status row, data root label, tool start label, descriptions.
    auto* page = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    m_toolBox = new QToolBox;
    m_toolBox->setStyleSheet(kToolBoxStyle);
    page->addWidget(m_toolBox, 10);
    // Each list_make call makes one page of the tool box. The number after the items is extra
    // height in pixels, here 22 * 11 + 12 = 254 for eleven items.
    m_toolBox->addItem(list_make({kSelectRoots, kCardovane, kVelmora, kCardovaneTomo, kSeismicView, kMpi, kMpi2,
                                  kMpiSpeed, kSlurm, kSlurm2, kSlurmSpeed},
                                 12),
                       "Main applications");
    // Two pages for outside applications, empty in this build.
    m_toolBox->addItem(list_make({}, 0), QIcon(), "External applications A");
    // With no items the minimum height is the margin alone: 20 here and 0 for the page before.
    // Both empty lists are still registered in m_lists, where clearing their selection has no
    // effect.
    m_toolBox->addItem(list_make({}, 20), QIcon(), "External applications B");
    m_toolBox->addItem(list_make({kGpu, kTrainVelmora, kTrainCardovane, kPickerCardovane, kPickerSegy, kHalt}, 0),
                       "Oxlark applications");
    m_toolBox->addItem(list_make({kFtgNew, kFtgOpen}, 0), "Full Tensor Gradiometry applications");
    m_toolBox->addItem(list_make({kSynthLayers, kSynthV0kZ, kSynthReflection, kSynth2D}, 10),
                       "Synthetic generation for testing");
    m_toolBox->addItem(list_make({kDepthBuilder, kUpholes, kWells, kVolumeEditor, kGlobalMap, kCompareSegy,
                                  kCompareModel, kStackViewer, kElastic},
                                 10),
                       "Extra applications");
    m_toolBox->addItem(list_make({kResidual, kResidualViewer, kVelpickerNew, kVelpickerExisting}, 0),
                       "Residual statics / RMS velocity");
    page->addSpacing(20);

    BoxLayoutWidget* status = page->addHBoxLayoutWidget(0, 3, 3);
    m_portLabel = status->addColorLabel("UDP port status", 10, Qt::AlignLeft | Qt::AlignVCenter);
    m_dropoutLabel = status->addColorLabel("Dropouts", 10, Qt::AlignRight | Qt::AlignVCenter);
    m_dataRootLabel = new ColorLabel;
    m_dataRootLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_dataRootLabel->setWordWrap(true);
    // A hidden widget takes no room in the layout, so there is no gap on the page until the label
    // is shown.
    m_dataRootLabel->hide();
    page->addWidget(m_dataRootLabel, 0);
    page->addWidget(ToolStarts::label_make(), 0);

    // Two browsers on separate tabs: the first is rewritten on every hover, the second gets its
    // text once, below. Hovering therefore never overwrites the port instructions.
    m_descriptionTabs = new QTabWidget;
    m_itemDescription = new HelpTextBrowser;
    m_ipcDescription = new HelpTextBrowser;
    m_descriptionTabs->addTab(m_itemDescription, "Item descriptions");
    m_descriptionTabs->addTab(m_ipcDescription, "IPC description");
    page->addWidget(m_descriptionTabs, 4);

    // HtmlPage collects the parts between html_begin and html_end, and html_end returns the
    // finished text for the browser. handle_item_entered builds its pages by the same sequence.
    HtmlPage ipc;
    ipc.html_begin(QString());
    ipc.html_paragraph("Velmora uses UDP sockets on port 45454 for interprocess communications.");
    ipc.html_paragraph(" Opening the port isn't a requirement to use Velmora, but  a lot of very important functionality will be missing.  ");
    ipc.html_paragraph(QString());
    ipc.html_paragraph("Run the following command to open the port on linux:");
    ipc.html_paragraph("$ sudo firewall-cmd --add-port=45454/udp --permanent");
    m_ipcDescription->setHtml(ipc.html_end());

    // Has to follow the filling of the page, as it works on the widgets the page holds by now. The
    // separate adjustments of the three status labels come afterwards, so they are the last ones
    // applied.
    Tools_Qt::adjustFontSize(page, 3, true);
    addTab(page, "Application launcher");
    Tools_Qt::adjustFontSize(m_portLabel, -2, false);
    Tools_Qt::adjustFontSize(m_dropoutLabel, -2, false);
    Tools_Qt::adjustFontSize(m_dataRootLabel, -2, false);

    auto* changes = new SimpleTableWidget;
    // Turns off every way of starting an edit. setTable also clears the editable flag of each item
    // it makes.
    changes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The ChangeLog object is a temporary and is gone after this statement. The table lives on
    // because the widget keeps its own shared pointer to it.
    changes->setTable(ChangeLog().m_table, true, true);
    addTab(changes, "Change log");

    // The receiver is shared through instance(), so the launcher connects to it and does not own
    // it. Qt drops these connections when the launcher is destroyed.
    IPC_Receiver* receiver = IPC_Receiver::instance();
    // String-based connections are matched by their text at run time. The parameter types must be
    // spelled as in the signal and slot declarations; a mismatch compiles, prints a warning and
    // leaves the slot without calls.
    connect(receiver, SIGNAL(ipc_jobupdate(std::shared_ptr<DataStore>)), this,
            SLOT(ipc_jobupdate(std::shared_ptr<DataStore>)));
    connect(receiver, SIGNAL(ipc_mpi_test_ok()), this, SLOT(ipc_mpi_test_ok()));
    connect(receiver, SIGNAL(ipc_ping(int64_t)), this, SLOT(ipc_ping(int64_t)));
    connect(&m_timer, SIGNAL(timeout()), this, SLOT(handleTimer()));

    // Called once directly so that the first update doesn't wait for the timer, which then fires
    // every 1000 ms.
    handleTimer();
    m_timer.start(1000);
    // The launcher's process is the one that removes stale message files.
    if (IPC_FileSystemMonitor* monitor = receiver->fileSystemMonitor()) monitor->m_cleanup = true;
}

// Makes one list, wires it to the shared hover and click handlers and records it in m_lists and
// m_itemMap. The caller passes the result to the tool box, which becomes its parent and deletes it
// with its items.
QListWidget* CardovanePPWidget::list_make(const QStringList& items, int margin)
{
    auto* list = new QListWidget;
    // Qt emits itemEntered only while mouse tracking is on; without this line the descriptions
    // would follow the pointer only with a button held down.
    list->setMouseTracking(true);
    connect(list, SIGNAL(itemEntered(QListWidgetItem*)), this, SLOT(handle_item_entered(QListWidgetItem*)));
    connect(list, SIGNAL(itemClicked(QListWidgetItem*)), this, SLOT(handle_item_clicked(QListWidgetItem*)));
    m_lists.push_back(list);
    // Two points larger than the application font, set on each item and not on the list widget.
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() + 2);
    for (const QString& text : items) {
        auto* item = new QListWidgetItem(text);
        item->setFont(font);
        // Remembers which list holds the text, so that a click can spare that list when it clears
        // the other selections.
        m_itemMap.insert(text, list);
        list->addItem(item);
    }
    // Reserves 22 pixels per item plus the margin, so six items with margin 0 need at least 132
    // pixels. It is a minimum only; the layout may give the list more.
    list->setMinimumHeight(22 * static_cast<int>(items.size()) + margin);
    return list;
}

// Finds the clicked item by its text, leaves it as the only selection across all lists and runs
// its action. At most one action runs per click, because each branch returns after its match.
void CardovanePPWidget::handle_item_clicked(QListWidgetItem* item)
{
    if (!item) return;
    const QString text = item->text();
    const auto found = m_itemMap.constFind(text);
    // Also protects the loop below, since found.value() may only be read when the text is in the
    // map.
    if (found == m_itemMap.constEnd()) return;
    // Each QListWidget handles its own selection, so without this loop an item clicked earlier on
    // another page would stay highlighted beside the new one.
    for (QListWidget* list : m_lists)
        if (list != found.value()) list->clearSelection();
    // This tool is started by its code right here, as it has no member function that clickActions
    // could point to.
    if (text == kVolumeEditor) {
        tool_start(Hdr::LCVolumeEditorWidget);
        return;
    }
    // A linear search is enough for a few dozen entries at the pace of mouse clicks. The names are
    // plain C strings, and comparing them with a QString compares the characters, not the
    // pointers.
    for (const auto& [name, action] : clickActions())
        if (text == name) {
            (this->*action)();
            return;
        }
}

// Clears the selection in every list, including the one under the pointer, so the highlight of a
// click lasts only until the pointer enters an item again. Then the description of the entered
// item replaces the one on display.
void CardovanePPWidget::handle_item_entered(QListWidgetItem* item)
{
    for (QListWidget* list : m_lists) list->clearSelection();
    if (!item) return;
    const QString text = item->text();
    HtmlPage page;
    // The title is escaped so that characters such as & or < in an item text show as themselves
    // and are not read as markup.
    page.html_begin(text.toHtmlEscaped());
    for (const auto& [name, blocks] : descriptions()) {
        if (text != name) continue;
        for (const Block& block : blocks) {
            // Block order is kept, so a list can stand between two paragraphs. value(0) gives an
            // empty string for a block without lines, where indexing would be out of range.
            if (block.list) page.html_list(block.lines);
            else page.html_paragraph(block.lines.value(0));
        }
        break;
    }
    m_itemDescription->setHtml(page.html_end());
}

// The one-line starts below and the volume editor item all pass through here, so a change to how
// tools are started is made in one place. This member hides other functions of the same name, so
// the ShellTools qualifier in the body is required.
void CardovanePPWidget::tool_start(const char* launchCode)
{
    // The launcher keeps no handle of the new process; it shows the start
    // until the window appears, and a start that fails is told.
    ShellTools::tool_start(launchCode, this);
}

// ---- plain tool starts ---------------------------------------------------------

void CardovanePPWidget::cardovane_tomo_export() { tool_start(Hdr::LCCardovaneTomoExport); }
// These slots differ only in the launch code they pass. They exist as separate members because
// clickActions needs a function without arguments for each item.
void CardovanePPWidget::cardovanetomo() { tool_start(Hdr::LCCardovaneTomography); }
void CardovanePPWidget::velmora() { tool_start(Hdr::LCVelmora); }
// No window answers this code: the process it starts ends at once.
void CardovanePPWidget::oxlark() { tool_start(Hdr::LCOxlark); }
void CardovanePPWidget::depth_builder() { tool_start(Hdr::LCDepthBuilder); }
void CardovanePPWidget::upholes() { tool_start(Hdr::LCUpholeProjectWidget); }
void CardovanePPWidget::well_collection() { tool_start(Hdr::LCWellCollectionWidget); }
void CardovanePPWidget::global_map() { tool_start(Hdr::LCGlobalBasemap); }
void CardovanePPWidget::stack_viewer() { tool_start(Hdr::LCStackViewer); }
// The item's viewer and dictionary editor are one tool, started with the map editor code.
void CardovanePPWidget::seismic_view() { tool_start(Hdr::LCSegyMapEditor); }
void CardovanePPWidget::elastic2d() { tool_start(Hdr::LCElastic2D); }
void CardovanePPWidget::picker_cardovane() { tool_start(Hdr::LCCardovaneProject); }
void CardovanePPWidget::picker_segy() { tool_start(Hdr::LCSegyPicker); }

// ---- dialogs in the launcher's own process -------------------------------------

void CardovanePPWidget::create_synthetic_3D() { Tools_Qt::create_synthetic_3D(nullptr, 0); }
// Shares its dialog function with create_synthetic_3D. The second argument picks the variant: 0
// for the layers item, 1 for the V0 + kZ item.
void CardovanePPWidget::create_synthetic_3D_V0kZ() { Tools_Qt::create_synthetic_3D(nullptr, 1); }
void CardovanePPWidget::create_synthetic_2D() { Tools_Qt::create_synthetic_2D(); }
void CardovanePPWidget::create_synthetic_reflection_3D() { Tools_Qt::create_synthetic_reflection_3D(); }

// Both training slots open the same wizard, and the string tells it which kind of project to train
// from. It is called directly, in the launcher's process, and not through tool_start.
void CardovanePPWidget::train_velmora_segmentation()
{
    std::cout << "CardovanePPWidget::train_velmora_segmentation()" << std::endl;
    train_unet_wizard("Velmora");
}

void CardovanePPWidget::train_cardovane_segmentation()
{
    std::cout << "CardovanePPWidget::train_cardovane_segmentation()" << std::endl;
    train_unet_wizard("Cardovane");
}

}  // namespace Tarnwick
