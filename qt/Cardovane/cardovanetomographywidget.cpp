/*
 * Runs an inversion in two steps that share state: prep_cardovane opens the selected project into
 * m_project, and start converts it through prep_merge, imports its input model and hands both to
 * the m_setup call. A change in the selector drops m_project and disables the second step, so a
 * start works on the selection last opened. prep_merge answers through m_merge, m_dataset_path and
 * m_merge_path instead of a return value, and start uses the two paths to flag folders that no run
 * will need. A timer then deletes flagged folders below the home folder the selector currently
 * shows.
 */
#include "qt/Cardovane/cardovanetomographywidget.h"

#include "data/ProgramLogic/cardovane_project.h"
#include "data/ProgramLogic/mergebuilder_seismicdataset.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "data/Shared/datastore.h"
#include "data/Shared/htmlpage.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"
#include "qt/Cardovane/cardovaneprojectselectwidget.h"
#include "qt/Job/jobmonitorwidget.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shell/shelltools.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include <iostream>

namespace Tarnwick {

namespace {

// Rows asked for in one table_rows call, which keeps the whole trace table from being requested at
// once. With 5,000,000 traces prep_merge asks at rows 0, 2,000,000 and 4,000,000, and the last
// request spans more rows than remain.
constexpr int64_t kChunkRows = 2000000;

// The wait cursor for the length of a scope.
struct WaitCursor {
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. Leaving the
    // restore to the destructor also covers the early return in prep_cardovane.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would restore a second time and pop a cursor that an outer scope had set.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

// The selector's signal is connected only after both labels and the start button exist, because
// handle_changed writes to all three without testing them.
CardovaneTomographyWidget::CardovaneTomographyWidget(QWidget* parent)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3)
{
    if (parent) setParent(parent);
    setObjectName("CardovaneTomographyWidget");
    setStyleSheet("QSplitter::handle{background: teal;}");
    setMinimumSize(900, 600);

    auto* vertical = new QSplitter(Qt::Vertical);
    addWidget(vertical, 10);
    auto* top = new QSplitter(Qt::Horizontal);
    vertical->addWidget(top);

    auto* steps = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    steps->setMinimumWidth(400);
    // Both flags are on because start reads the Input VNS and Output VNS rows.
    m_selector = new CardovaneProjectSelectWidget(true, true);
    steps->addWidget(m_selector, 0);
    steps->addSpacing(30);
    GridLayoutWidget* grid = steps->addGridLayoutWidget(0, 3, 3);
    grid->m_layout->setColumnStretch(0, 0);
    grid->m_layout->setColumnStretch(1, 10);
    grid->addPushButton("Step 1: Load Cardovane project", 0, 0, this, SLOT(prep_cardovane()));
    m_lblProject = grid->addColorLabel(QString(), 0, 1, Qt::AlignCenter);
    m_btnStart = grid->addPushButton("Step 2: Start inversion wizard", 1, 0, this, SLOT(start()));
    m_lblRun = grid->addColorLabel(QString(), 1, 1, Qt::AlignCenter);
    grid->addLabel(" ", 2, 1);
    grid->addPushButton("Test MPI options", 3, 0, this, SLOT(test_mpi()));
    steps->addStretch(10);
    top->addWidget(steps);

    auto* help = new QTextBrowser;
    help->setReadOnly(true);
    help->setMinimumWidth(450);
    help->setHtml(help_batch_jobs_page());
    top->addWidget(help);

    auto* bottom = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    QLabel* note = bottom->addColorLabel(QString());
    label_setText_red(note, QString());
    m_jobMonitor = new JobMonitorWidget;
    bottom->addWidget(m_jobMonitor, 10);
    vertical->addWidget(bottom);

    connect(m_selector, &CardovaneProjectSelectWidget::selection_modified, this,
            &CardovaneTomographyWidget::handle_changed);

    // The outcome is fetched directly after the menu call, so that it belongs to the set-up just
    // made. start decides from it whether the temporary folders stay.
    m_setup = [](const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<TomoVNS>& model,
                 const std::shared_ptr<DataStore>& parameters) {
        VNSAnalysisWidget::menu_Analysis_Default(true, false, false, merge, model, parameters, "cardovane");
        return VNSAnalysisWidget::lastSetupOutcome();
    };

    // Until this point handle_changed, prep_cardovane and start return at once, since their first
    // test is m_loading.
    m_loading = false;
    m_project.reset();
    m_merge.reset();
    label_setText_red(m_lblProject, "Cardovane project not open");
    label_setText_black(m_lblRun, QString());
    // Only a successful prep_cardovane enables this button again.
    m_btnStart->setEnabled(false);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &CardovaneTomographyWidget::handle_timer);
    m_timer->start(5000);
}

CardovaneTomographyWidget::~CardovaneTomographyWidget() = default;

DataRoot CardovaneTomographyWidget::temporary_root() const
{
    // Without a home folder there is no temporary area: never one at "/".
    if (!m_selector) return DataRoot();
    return VelmoraAppData::data_root(m_selector->m_homePath.child("TemporaryVelmora"));
}

// Gives an empty path when there is no home folder, so the callers' folder calls have no real
// place to act on.
RootPath CardovaneTomographyWidget::datasets_root() const
{
    const DataRoot root = temporary_root();
    return root.valid() ? VelmoraAppData::datasets_kind_path(root, "Velmora_Picks") : RootPath();
}

RootPath CardovaneTomographyWidget::merges_root() const
{
    return VelmoraAppData::merges_path(temporary_root());
}

// Gives the first dot-separated part of the project name, but only when at least two non-empty
// parts exist. "Alpha.2020.x" gives "Alpha", while "Alpha" and "Alpha." come back whole, the
// latter with its dot. prep_merge checks the result before using it in a folder name.
std::string CardovaneTomographyWidget::short_name() const
{
    const std::string name = m_selector ? m_selector->m_cmbProject->currentText().toStdString() : std::string();
    std::vector<std::string> parts;
    string_split_nonempty(name, parts, '.');
    std::vector<std::string> kept;
    for (std::string part : parts) {
        rtrim(ltrim(part));
        if (!part.empty()) kept.push_back(part);
    }
    return kept.size() >= 2 ? kept[0] : name;
}

bool CardovaneTomographyWidget::flag_dead_path(const RootPath& folder)
{
    return VelmoraFileSystem::instance().dead_path_flag_write(folder);
}

void CardovaneTomographyWidget::test_mpi() { ShellTools::mpi_test_request("ProcessMPI_Test", false, nullptr, this); }

void CardovaneTomographyWidget::handle_timer()
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // The temporary folder is first made by prep_merge. Without this test, merely leaving the
    // window open would create the two roots below whatever home is selected.
    if (!fs.dir_exists(temporary_root().path())) return;
    for (const RootPath& at : {datasets_root(), merges_root()}) {
        // The sweep only: a folder that cannot be made holds no dead paths.
        static_cast<void>(fs.dir_create(at));
        // The sweep follows the selector's present home. Folders flagged below an earlier home
        // stay there until a sweep runs with that home selected again.
        fs.dead_delete_recursive(at);
    }
}

// An opened project belongs to the selection it was opened from, so any refresh of project or
// version discards it and step 1 has to be repeated.
void CardovaneTomographyWidget::handle_changed()
{
    if (m_loading) return;
    m_project.reset();
    m_merge.reset();
    label_setText_red(m_lblProject, "Cardovane project not open");
    label_setText_black(m_lblRun, QString());
    m_btnStart->setEnabled(false);
}

void CardovaneTomographyWidget::prep_cardovane()
{
    if (m_loading) return;
    // The old state is cleared before the first check, so each failing exit below leaves step 2
    // disabled and no project behind.
    m_merge.reset();
    m_project.reset();
    label_setText_black(m_lblRun, QString());
    m_btnStart->setEnabled(false);
    if (!m_selector->m_valid) {
        label_setText_red(m_lblProject, "No Cardovane project selected");
        return;
    }
    label_setText_red(m_lblProject, "Opening Cardovane project, may be slow...");
    // Opening the project blocks the event loop. Without a direct repaint the "Opening" text would
    // not show until the work is over.
    m_lblProject->repaint();
    WaitCursor wait;
    m_project = m_selector->project_get();
    // A valid selection is not enough: project_get opens the project anew and can still answer
    // null.
    if (!m_project) {
        label_setText_red(m_lblProject, "No Cardovane project selected");
        return;
    }
    // A missing table is shown as 0 rows and does not stop the project from being accepted.
    const int64_t shots = m_project->m_shotTable ? m_project->m_shotTable->row_count() : 0;
    const int64_t stations = m_project->m_stationTable ? m_project->m_stationTable->row_count() : 0;
    label_setText_blue(m_lblProject, QString("Cardovane project OK:  %1 shots and %2 stations")
                                         .arg(QString::fromStdString(int_to_text_grouped(shots)),
                                              QString::fromStdString(int_to_text_grouped(stations))));
    m_btnStart->setEnabled(true);
}

// Both names are checked before the slow conversion, so a refused name leaves no folders behind.
// m_project is kept on each way out, which allows several runs from one step 1; every run makes
// its own dataset and merge.
void CardovaneTomographyWidget::start()
{
    if (m_loading || !m_project) return;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string input = m_selector->inputVNS_get();
    // An input model is a folder below the project's TomoVNS folder. The empty text is refused
    // first, before a path is built from it.
    if (input.empty() ||
        !fs.dir_exists(m_project->project_place().child("TomoVNS").child(input))) {
        AskUser::instance().critical(this, "Cannot start inversion", "Input VNS not valid");
        label_setText_red(m_lblRun, "Input VNS not selected");
        return;
    }
    const QString output = m_selector->m_leOutputVNS ? m_selector->m_leOutputVNS->text() : QString();
    if (output.isEmpty()) {
        AskUser::instance().critical(this, "Cannot start inversion", "Please enter VNS output name");
        label_setText_red(m_lblRun, "Output VNS not named");
        return;
    }
    // The job writes its result into a folder of this name in the project.
    if (!Tools_Qt::pathNameAccepted(this, "Output VNS name", output)) {
        label_setText_red(m_lblRun, "Output VNS not named");
        return;
    }

    label_setText_green(m_lblRun, "Preparing internal data...");
    m_lblRun->repaint();
    {
        // The inner scope gives the normal cursor back before a message box or the wizard can
        // open.
        WaitCursor wait;
        prep_merge();
    }
    if (!m_merge) {
        label_setText_red(m_lblRun, "Failed to convert to Velmora data");
        // m_dataset_path is empty when prep_merge stopped before it chose a name. Otherwise the
        // builder may have left a partial dataset, which is flagged here.
        if (fs.dir_exists(m_dataset_path))
            flag_dead_path(m_dataset_path);
        return;
    }
    // import_tomo shows its own message when it fails, so the branch below only tidies up.
    auto model = m_selector->import_tomo(m_merge, "Import");
    if (!model) {
        // Nothing will use this conversion: both folders go at the next sweep.
        m_merge.reset();
        flag_dead_path(m_merge_path);
        flag_dead_path(m_dataset_path);
        return;
    }
    label_setText_black(m_lblRun, QString());
    m_lblRun->repaint();

    auto parameters = std::make_shared<DataStore>();
    parameters->value_set("vns_output", output.toStdString());
    parameters->value_set("brellinhome", m_selector->m_fileBrellinHome->text().toStdString());
    parameters->value_set("version", m_selector->m_cmbVersion->currentText().toStdString());
    parameters->value_set("project", m_selector->m_cmbProject->currentText().toStdString());
    parameters->value_set("vns_input", input);

    // An empty m_setup counts as cancelled, so the folders just made are flagged and do not pile
    // up.
    const VNSAnalysisWidget::SetupOutcome outcome =
        m_setup ? m_setup(m_merge, model, parameters) : VNSAnalysisWidget::SetupOutcome::Cancelled;
    label_setText_blue(m_lblRun, " ");
    switch (outcome) {
    // Neither folder is flagged here: the run has only just started in its own process and was set
    // up on this data.
    case VNSAnalysisWidget::SetupOutcome::StartedLocally:
        AskUser::instance().message(this, "Inversion started",
                                    "Inversion started, running in separate process. \n Additional inversions may "
                                    "be started");
        break;
    case VNSAnalysisWidget::SetupOutcome::ClusterFilesWritten:
        // The cluster run reads this merge: it stays until that job flags it.
        break;
    // No run was started, so nothing else needs the dataset or the merge.
    case VNSAnalysisWidget::SetupOutcome::Cancelled:
        flag_dead_path(m_merge_path);
        flag_dead_path(m_dataset_path);
        break;
    }
    // Drops only this window's hold on the merge; the folders on disk live on unless they were
    // flagged above.
    m_merge.reset();
}

void CardovaneTomographyWidget::prep_merge()
{
    // The results of an earlier run are cleared first. Otherwise an early return would leave start
    // flagging folders that a running inversion may still use.
    m_merge.reset();
    m_dataset_path = RootPath();
    m_merge_path = RootPath();
    if (!m_project) return;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const DataRoot root = temporary_root();
    if (!root.valid() || !fs.dir_create(root.path())) return;
    label_setText_black(m_lblRun, "Generating internal project data...");
    m_lblRun->repaint();
    // No merge: the caller shows that the conversion failed.
    const RootPath datasets = datasets_root();
    const RootPath mergesFolder = merges_root();
    if (!fs.dir_create(datasets) || !fs.dir_create(mergesFolder)) return;

    const std::string stem = short_name();
    // The stem becomes part of a folder name in both roots, so a project name that cannot serve as
    // one ends the conversion here.
    if (!path_name_valid(stem)) return;
    std::string name;
    // Takes the first number that is free in both roots, because dataset and merge share one name.
    // If "Alpha_1" exists among the datasets and "Alpha_2" among the merges, the name is
    // "Alpha_3". A flagged folder that is not yet swept still counts as taken.
    for (int n = 1;; ++n) {
        name = stem + "_" + std::to_string(n);
        if (!fs.dir_exists(datasets.child(name)) && !fs.dir_exists(mergesFolder.child(name))) break;
    }
    // Set before anything is built, so that start can flag a dataset that fails halfway.
    m_dataset_path = datasets.child(name);

    SeismicDatasetBuilder_CardovanePicks builder(datasets.child(name), m_project->m_shotTable, m_project->m_stationTable,
                                                 m_selector->m_cmbUnits->currentText().toStdString());
    const int64_t traces = m_project->m_num_traces;
    // A builder that has failed ends the loop early, which spares reading the remaining chunks.
    // With 0 traces the loop is skipped and finish alone decides.
    for (int64_t row = 0; row < traces && builder.ok(); row += kChunkRows) {
        builder.add_gather(m_project->table_rows(row, kChunkRows));
        std::cout << "CardovaneTomographyWidget::prep_merge() " << " row " << row << " m_project->num_traces() "
                  << traces << std::endl;
    }
    const bool built = builder.finish();
    std::cout << "CardovaneTomographyWidget::start() builder->finish() " << std::endl;
    if (!built) return;

    MergeBuilder_SeismicDataset merges;
    merges.m_binaryDatasets.push_back(m_dataset_path);
    if (!merges.build(name, root, 82.5, "Meters") || !merges.m_merge) return;
    m_merge = merges.m_merge;
    // Set only once the merge exists, so a non-empty path here means there is a merge folder to
    // flag.
    m_merge_path = mergesFolder.child(name);
    // The polygon is optional, and its save comes last: m_merge stays set whatever the save
    // answers.
    if (m_project->m_polygon)
        polygonSaveLanded(this, *m_merge, m_merge->polygon_set(m_project->m_polygon));
}

}  // namespace Tarnwick
