/*
 * Manages the profiles of one collection folder of a merge: it shows them on a map, draws a stack
 * of the one picked and starts the job that makes stacks. A map click sets m_currentProfile and a
 * row of the selected list sets m_currentStackName; reloadMainPlot() works from these two, so they
 * have to be set before it runs. The dialog widget at the end collects dragged lines, which
 * add_new_profiles() turns into profile folders once the dialog is accepted. When a stacking job
 * reports its end, ipc_jobupdate() refreshes the map and the lists.
 */
#include "qt/Stack/profilemanagerwidget.h"

#include "data/Gather/gather.h"
#include "data/Job/Stack/generateprofilestacks.h"
#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/line.h"
#include "data/Shared/profile_new.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/colorwidgets.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/colorpicker.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/mergejobs.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Stream/streameditorwidget.h"
#include "qt/Stream/streamitem_ui.h"
#include "qt/Stream/streamitemsequence_ui.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>
#include <set>

namespace Tarnwick {

namespace {

constexpr const char* kSource = "qt/Stack/profilemanagerwidget";

// Sub-folder names ordered by name without regard to case.
std::vector<std::string> folderNames(const RootPath& folder)
{
    std::vector<std::string> names;
    VelmoraFileSystem::instance().dir_list(folder, names);
    // Names that differ in case alone compare as equal here, and the stable sort leaves them in
    // the order in which dir_list() gave them. For example "beta", "Alpha", "alpha" becomes
    // "Alpha", "alpha", "beta".
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
    });
    return names;
}

// The segment is made from the end points and not from the Line object, so it does not follow a
// later change of the line. reload_map() and reload_plot() therefore make new segments on each
// call.
std::shared_ptr<PR_LineSegment> segmentOf(const Line& line, const QColor& colour, float width)
{
    return std::make_shared<PR_LineSegment>(line.x1, line.y1, line.x2, line.y2, colour, width);
}

}  // namespace

// ============================================================================
// ProfileManagerWidget
// ============================================================================

ProfileManagerWidget::ProfileManagerWidget(const std::shared_ptr<Program_Merge>& merge,
                                           const std::string& collectionName)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_merge(merge), m_name(collectionName),
      m_collectionName(collectionName)
{
    setObjectName(QStringLiteral("ProfileManagerWidget"));
    std::cout << "ProfileManagerWidget start" << std::endl;
    // The name becomes a folder below the merge's collections, so it is checked before any path is
    // built from it. With a name that fails, or without a merge, m_path stays unset and m_profiles
    // empty, but the window is still built; add_new_profiles() and stack() test m_path themselves.
    if (!path_name_valid(m_name)) {
        ErrorReporter::instance().report("Profile collection name not valid: \"" + name_printable(m_name) + "\"",
                                         __LINE__, kSource);
    } else if (m_merge) {
        const RootPath collections = m_merge->path_ProfileCollections();
        if (collections.valid()) {
            const RootPath collection = collections.child(m_name);
            m_path = collection;
            // A folder that cannot be made holds no profiles, and the saves
            // of new profiles into it tell their failure.
            static_cast<void>(VelmoraFileSystem::instance().dir_create(collection));
            // A sub-folder is taken as a profile by its presence alone, with its name as the
            // profile's name. Code that walks m_profiles therefore tests m_line before it uses the
            // line.
            for (const std::string& name : folderNames(collection))
                m_profiles.push_back(std::make_shared<Profile_New>(name, collection.child(name)));
        }
    }
    std::cout << "ProfileManagerWidget " << " m_name " << m_name << " m_path " << m_path.text() << std::endl;

    auto* right = new QTabWidget;
    // The stack panel is built before the left part because the controls of the left part are
    // connected to reloadMainPlot(), which uses m_plot and the labels made here.
    right->addTab(buildStackPanel(), QStringLiteral("Single gather"));
    QWidget* left = buildLeftPart();
    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 10);
    addWidget(split, 10);

    // This needs m_mapWidget and m_labelMap, which buildLeftPart() has made by now.
    reload_map();

    // The three handlers are made once and held by the widget. reloadMainPlot() attaches them to
    // the plot when it has a stack to show, which takes a map click and a chosen stack, so they
    // exist by then.
    m_keyClickUIH = std::make_shared<KeyClickUIH>();
    m_mouseMoveUIH = std::make_shared<MouseMoveUIH>();
    m_mouseClickUIH = std::make_shared<MouseClickUIH>();
    connect(m_keyClickUIH.get(), &UIH::userEvent, this, &ProfileManagerWidget::handleUIH_KeyClick);
    connect(m_mouseMoveUIH.get(), &UIH::userEvent, this, &ProfileManagerWidget::handleUIH_MouseMove);
    connect(m_mouseClickUIH.get(), &UIH::userEvent, this, &ProfileManagerWidget::handleUIH_MouseClick);
    // The receiver is a single shared instance, so updates about other collections arrive here
    // too; ipc_jobupdate() sorts them out.
    connect(IPC_Receiver::instance(), &IPC_Receiver::ipc_jobupdate, this, &ProfileManagerWidget::ipc_jobupdate);
    std::cout << "ProfileManagerWidget done " << std::endl;
}

ProfileManagerWidget::~ProfileManagerWidget() = default;

QWidget* ProfileManagerWidget::buildStackPanel()
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 0, 0);
    BoxLayoutWidget* row = panel->addHBoxLayoutWidget(0, 3, 3);
    m_screenCapper = std::make_shared<ScreenCapper>(panel);
    if (m_merge) m_screenCapper->OutputDirectory = m_merge->path_ScreenCaps();
    m_screenCapper->ImageName = QStringLiteral("PROMAN_PROFILE_");
    QToolButton* capture = row->addToolButton(QIcon(QStringLiteral(":Images/66.png")), QStringLiteral("Screen capture"));
    connect(capture, &QToolButton::clicked, m_screenCapper.get(), &ScreenCapper::screenshot);
    QToolButton* clip =
        row->addToolButton(QIcon(QStringLiteral(":Images/Camera.png")), QStringLiteral("Screen capture"));
    connect(clip, &QToolButton::clicked, m_screenCapper.get(), &ScreenCapper::screenshot_justclip);
    m_labelStack = row->addColorLabel(QString(), 10, Qt::AlignCenter);
    m_labelPower = row->addColorLabel(QString(), 4, Qt::AlignCenter);
    Tools_Qt::adjustFontSize(m_labelStack, 4, false);
    Tools_Qt::adjustFontSize(m_labelPower, 4, false);

    m_plot = new Painter_CompositeWidget(nullptr, false, true, 1000, 4);
    m_plot->setScaleMethod_1();
    panel->addWidget(m_plot, 10);
    Tools_Qt::adjustFontSize(panel, -1, true);
    return panel;
}

QWidget* ProfileManagerWidget::buildLeftPart()
{
    // The display settings and the map below are given the same gather order. Without a merge both
    // use the shot order.
    const std::string order = m_merge ? m_merge->gather_order() : std::string(Hdr::Shot);
    auto* split = new QSplitter(Qt::Vertical);
    auto* top = new BoxLayoutWidget(new QVBoxLayout, 0, 0);
    auto* tabs = new QTabWidget;
    top->addWidget(tabs, 10);

    auto* profiles = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    profiles->addPushButton(QStringLiteral("Add new profiles to collection "), 0, this, SLOT(add_new_profiles()));
    profiles->addPushButton(QStringLiteral("Generate stacks on all profiles using all statics"), 0, this,
                            SLOT(stack()));
    profiles->addPushButton(QStringLiteral("Delete all stacks on all profiles"), 0, this, SLOT(deleteAllStacks()));
    profiles->addSpacing(20);
    profiles->addPushButton(QStringLiteral("Reload basemap"), 0, this, SLOT(reload_map()));
    profiles->addStretch(10);
    tabs->addTab(profiles, QStringLiteral("Profiles"));

    auto* display = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    m_displayWidget = new GatherDisplayWidget(false, QString::fromStdString(order));
    display->addWidget(m_displayWidget, 0);
    display->addStretch(10);
    m_displayWidget->m_colorPos->m_color = QColor(0, 0, 0);
    m_displayWidget->m_colorPos->update();
    m_displayWidget->m_chkIndividualScaling->setChecked(true);
    // Connected after the defaults above are set, so that setting them does not call
    // reloadMainPlot() while the window is still being built.
    connect(m_displayWidget, &GatherDisplayWidget::changed, this, &ProfileManagerWidget::reloadMainPlot);
    // The taller pages scroll, so that the tabs take only the height the
    // "Profiles" page needs and the map below gets the rest.
    tabs->addTab(Tools_Qt::scrollable(display), QStringLiteral("Display"));

    tabs->addTab(Tools_Qt::scrollable(buildStacksTab()), QStringLiteral("Stacks"));

    m_streamEditor = new StreamEditorWidget;
    m_streamEditor->m_sharedData->setMerge(m_merge);
    // This flow is applied to the gather on its way to the plot and does not alter a stack. The
    // flow handed to the stacking job is another file, given by stackStreamPath(). The file is
    // opened before the signal below is connected, so loading it does not redraw the plot.
    if (m_merge) m_streamEditor->openPath(m_merge->path_streamFile("ProfileStacks"));
    connect(m_streamEditor, &StreamEditorWidget::changed, this, &ProfileManagerWidget::reloadMainPlot);
    tabs->addTab(Tools_Qt::scrollable(m_streamEditor), QStringLiteral("Flow"));

    BoxLayoutWidget* row = top->addHBoxLayoutWidget(0, 3, 3);
    row->addPushButton(QStringLiteral("Reload map"), 0, this, SLOT(reload_map()));
    m_labelMap = row->addColorLabel(QString(), 10, Qt::AlignCenter);
    split->addWidget(top);

    m_mapWidget = new RefractionMapWidget(m_merge, nullptr, true, order);
    m_mapWidget->m_forwardClicks = true;
    connect(m_mapWidget, &RefractionMapWidget::leftClickSignal, this, &ProfileManagerWidget::handleMapClick);
    split->addWidget(m_mapWidget);
    Tools_Qt::adjustFontSize(split, -1, true);
    // The tabs keep the height they need and the map takes the rest, instead
    // of the map squeezed under the empty lower part of the tabs' pages.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 10);
    // QSplitter shares out its real height by the ratio of these numbers and respects the minimum
    // sizes, so the tabs end up at their minimum and the map gets the rest. The first number is 1
    // and not 0 because a size of 0 would hide the tabs.
    split->setSizes({1, 100000});
    return split;
}

QWidget* ProfileManagerWidget::buildStacksTab()
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 0, 0);
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    // The order of the entries matters: reloadMainPlot() passes the index on as a half-width, so
    // entry i has to stand for 2 * i + 1 bins. Index 3 gives 7 bins, which is what its text says.
    m_comboTraceMixing = grid->addLabeledComboStringListItems(
        QStringLiteral("Trace mixing"), 0,
        {QStringLiteral("Do not mix traces"), QStringLiteral("3 bin mixing"), QStringLiteral("5 bin mixing"),
         QStringLiteral("7 bin mixing"), QStringLiteral("9 bin mixing")});
    m_comboTraceMixing->setCurrentIndex(0);
    connect(m_comboTraceMixing, &ComboStringList::currentChanged, this, &ProfileManagerWidget::reloadMainPlot);

    GroupBoxLayoutWidget* selected =
        panel->addGroupBoxLayoutWidget(10, QStringLiteral("Selected stacks"), new QVBoxLayout, 3, 3);
    BoxLayoutWidget* row = selected->addHBoxLayoutWidget(0, 3, 3);
    row->addPushButton(QStringLiteral("Clear selection"), 0, this, SLOT(clearSelectedStacks()));
    row->addStretch(10);
    m_listSelected = new QListWidget;
    selected->addWidget(m_listSelected, 10);
    connect(m_listSelected, &QListWidget::currentRowChanged, this, &ProfileManagerWidget::handleList_Selected);
    panel->addSpacing(16);

    GroupBoxLayoutWidget* available = panel->addGroupBoxLayoutWidget(
        10, QStringLiteral("Available stacks - click to select"), new QVBoxLayout, 3, 3);
    m_listAvailable = new QListWidget;
    available->addWidget(m_listAvailable, 10);
    // The signal comes when the current row changes, so a second click on the row that is already
    // current adds nothing. Another row has to be picked in between.
    connect(m_listAvailable, &QListWidget::currentRowChanged, this, &ProfileManagerWidget::handleList_All);

    BoxLayoutWidget* reload = panel->addHBoxLayoutWidget(0, 3, 3);
    reload->addPushButton(QStringLiteral("Reload stacks"), 0, this, SLOT(reloadListOfStacks()));
    reload->addStretch(10);
    return panel;
}

RootPath ProfileManagerWidget::stackOptionsPath() const
{
    if (!m_merge) return RootPath();
    // The file lies beside the collection folders and not in one of them, so all collections of
    // the merge share the values last entered in the dialog. The same holds for the stream file
    // below.
    return m_merge->path_ProfileCollections().child("StackCreation.options");
}

RootPath ProfileManagerWidget::stackStreamPath() const
{
    if (!m_merge) return RootPath();
    return m_merge->path_ProfileCollections().child("StackCreation.stream");
}

// Returns the index of the profile whose line is closest to the point, or -1 when the list is
// empty or no entry has a line. Null entries and profiles without a line are passed over, but the
// index still counts them, so it can be used on the same list directly.
int64_t ProfileManagerWidget::nearestProfile(const std::vector<std::shared_ptr<Profile_New>>& profiles, double x,
                                             double y)
{
    int64_t best = -1;
    double bestDistance = 1e20;
    for (size_t i = 0; i < profiles.size(); ++i) {
        if (!profiles[i] || !profiles[i]->m_line) continue;
        const double d = profiles[i]->m_line->distance(x, y);
        // The strict comparison lets the earlier profile win a tie: distances of 40, 25 and 25
        // give index 1.
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int64_t>(i);
        }
    }
    return best;
}

void ProfileManagerWidget::handleUIH_MouseClick(UIH* /*handler*/) {}

void ProfileManagerWidget::handleUIH_MouseMove(UIH* /*handler*/) {}

void ProfileManagerWidget::handleUIH_KeyClick(UIH* /*handler*/)
{
    const int count = m_listSelected->count();
    if (count == 0) return;
    int row = m_listSelected->currentRow();
    const int key = m_keyClickUIH->Key;
    // Left and Up step back, Right and Down step forward; other keys leave the row and the plot as
    // they are.
    if (key == Qt::Key_Left || key == Qt::Key_Up) --row;
    else if (key == Qt::Key_Right || key == Qt::Key_Down) ++row;
    else return;
    // The row is clamped to the list: with three rows, Down on row 2 gives 3 and is set back to 2.
    // With no current row, currentRow() is -1, and both directions end on row 0. A change of row
    // reaches handleList_Selected(), which sets m_currentStackName, so this has to come before the
    // redraw.
    m_listSelected->setCurrentRow(std::max(0, std::min(count - 1, row)));
    reloadMainPlot();
}

void ProfileManagerWidget::handleList_All(int /*row*/)
{
    const int row = m_listAvailable->currentRow();
    // currentRow() is -1 when the list has no current row, and there is then no item to read.
    if (row < 0 || row >= m_listAvailable->count()) return;
    m_selectedStackNames.push_back(m_listAvailable->item(row)->text().toStdString());
    // The visible list is rebuilt from m_selectedStackNames, which keeps the two in step. A name
    // picked twice appears twice until reloadListOfStacks() merges the two. The rebuild does not
    // touch m_currentStackName, so the plot keeps its stack.
    m_listSelected->clear();
    for (const std::string& name : m_selectedStackNames) m_listSelected->addItem(QString::fromStdString(name));
}

void ProfileManagerWidget::handleList_Selected(int /*row*/)
{
    const int row = m_listSelected->currentRow();
    // Without a current row the last chosen name stays in force, so emptying or refilling the list
    // does not by itself change the stack that is drawn.
    if (row < 0 || row >= m_listSelected->count()) return;
    m_currentStackName = m_listSelected->item(row)->text().toStdString();
    reloadMainPlot();
}

void ProfileManagerWidget::clearSelectedStacks()
{
    m_listSelected->clear();
    // The names have to go along with the visible rows, since reloadListOfStacks() would otherwise
    // bring back those that the profile still holds.
    m_selectedStackNames.clear();
    m_plot->m_plot->clearRenderables();
    m_plot->clearRenderables();
    m_plot->mooz();
}

void ProfileManagerWidget::add_new_profiles()
{
    if (!m_path.valid()) return;
    auto* panel = new AddProfilesWidget(m_merge, m_name, m_profiles);
    panel->setMinimumWidth(800);
    // As tall as the screen leaves room for, 800 at the most.
    WidgetDialog dialog(this, QStringLiteral("Add new profiles"), panel, 800, 800);
    dialog.exec();
    // The lines are read from the panel while the dialog is still in scope. A cancelled dialog, or
    // one accepted without lines, changes nothing.
    if (!dialog.m_accepted || panel->m_lines.empty()) return;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    int64_t n = 1;
    const RootPath& collection = m_path;
    for (const std::shared_ptr<Line>& line : panel->m_lines) {
        // The number runs on from line to line, and gaps are filled. With Profile_1 and Profile_3
        // on disk, two new lines become Profile_2 and Profile_4: the second line starts at 2,
        // finds the folder just made, passes 3 and stops at 4. This relies on each folder being on
        // disk before the next name is sought.
        std::string name = "Profile_" + std::to_string(n);
        while (fs.dir_exists(collection.child(name))) name = "Profile_" + std::to_string(++n);
        const RootPath folder = collection.child(name);
        // The folder is made with the profile's own "Stacks" folder; the
        // first profile that cannot be written ends the adding.
        const auto profile = Profile_New::create(name, folder, line->x1, line->y1, line->x2, line->y2);
        if (!saveLanded(this, QStringLiteral("Profile not saved"), QString::fromStdString("profile " + name), folder,
                        profile != nullptr))
            break;
        // Reached only for a profile that was written, so the list gets no null entry from here.
        // Profiles added before a failure stay, and the map is reloaded for them too.
        m_profiles.push_back(profile);
    }
    reload_map();
}

void ProfileManagerWidget::deleteAllStacks()
{
    const QString title = QStringLiteral("Delete all stacks on all profiles");
    AskUser& ask = AskUser::instance();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // The stacks the profile stacking wrote: folders of a profile's "Stacks"
    // folder holding a stack's options record. Anything else stays.
    std::vector<std::pair<RootPath, RootPath>> stacks;  // stacks folder, stack folder
    // The stacks are gathered first and deleted in a second pass, so that the question can name
    // their number and nothing is touched before the answer.
    for (const std::shared_ptr<Profile_New>& profile : m_profiles) {
        if (!profile) continue;
        const RootPath& profileStacks = profile->m_stacksPath;
        for (const std::string& name : folderNames(profileStacks)) {
            const RootPath folder = profileStacks.child(name);
            if (fs.file_exists(folder.child("options.store"))) stacks.emplace_back(profileStacks, folder);
        }
    }
    if (stacks.empty()) {
        ask.message(this, title,
                    m_profiles.empty() ? QStringLiteral("Nothing was deleted: the collection has no profiles.")
                                       : QStringLiteral("Nothing was deleted: no profile of the collection holds "
                                                        "a stack."));
        return;
    }
    if (!ask.question(this, title,
                      QString::fromStdString("Delete all " + std::to_string(stacks.size()) + " stacks of the " +
                                             std::to_string(m_profiles.size()) + " profiles of collection " + m_name +
                                             "?")))
        return;
    size_t deleted = 0;
    std::string kept;
    for (const auto& [parent, folder] : stacks) {
        // A folder that cannot be removed does not stop the loop. The rest are still tried, and
        // the path of the first failure is kept for the closing message.
        if (fs.dir_remove_within(parent, folder))
            ++deleted;
        else if (kept.empty())
            kept = folder.text();
    }
    // Both are emptied before the reloads. Otherwise a stack whose folder could not be deleted
    // would return to the selection by its name, and reloadMainPlot() would look for the old stack
    // again. With an empty name it clears the plot and stops.
    m_selectedStackNames.clear();
    m_currentStackName.clear();
    reloadListOfStacks();
    reloadMainPlot();
    std::string told = "Deleted " + std::to_string(deleted) + " of " + std::to_string(stacks.size()) + " stacks.";
    // With 12 stacks of which 2 stay, the text reads "Deleted 10 of 12 stacks." followed by the
    // count of 2 and the first path, and it is shown as an error.
    if (deleted < stacks.size())
        told += "\n" + std::to_string(stacks.size() - deleted) + " could not be deleted, the first: " + kept;
    if (deleted < stacks.size())
        ask.critical(this, title, QString::fromStdString(told));
    else
        ask.message(this, title, QString::fromStdString(told));
}

void ProfileManagerWidget::handleStackCombo()
{
    reloadMainPlot();
}

void ProfileManagerWidget::reloadListOfStacks()
{
    m_stackNames.clear();
    if (!m_currentProfile) return;
    m_stackNames = folderNames(m_currentProfile->m_stacksPath);
    // Signals are held back during the refill, because a change of the current row in the
    // available list would count as a pick and append a name, and one in the selected list would
    // redraw the plot.
    m_listAvailable->blockSignals(true);
    m_listSelected->blockSignals(true);
    m_listAvailable->clear();
    m_listSelected->clear();
    // The selection is carried over by name, as far as the current profile has the stacks. The set
    // drops duplicates, and the result follows the folder order: with B, A, B remembered and the
    // folders A and C, the selected list becomes A alone.
    const std::set<std::string> remembered(m_selectedStackNames.begin(), m_selectedStackNames.end());
    m_selectedStackNames.clear();
    for (const std::string& name : m_stackNames) {
        m_listAvailable->addItem(QString::fromStdString(name));
        if (remembered.count(name) == 0) continue;
        m_selectedStackNames.push_back(name);
        m_listSelected->addItem(QString::fromStdString(name));
    }
    m_listAvailable->blockSignals(false);
    m_listSelected->blockSignals(false);
}

void ProfileManagerWidget::reloadMainPlot()
{
    // The old stack and gather are dropped first, so that the early returns below do not leave
    // those of an earlier profile behind.
    m_currentStack.reset();
    m_gather.reset();
    label_setText_blue(m_labelStack, QString());
    m_plot->clearPlot();
    // A stack name of fewer than two characters counts as no choice, which covers the empty name
    // set by deleteAllStacks().
    if (!m_currentProfile || m_currentStackName.size() < 2) {
        m_plot->mooz();
        return;
    }
    label_setText_blue(m_labelStack, QString::fromStdString(m_currentStackName));
    // The name may come from another profile, since a map click changes the profile and keeps the
    // name. A null result means there is nothing to draw, and the plot is left empty.
    m_currentStack = m_currentProfile->stack_get(m_currentStackName);
    if (!m_currentStack) {
        m_plot->mooz();
        return;
    }
    label_setText_red(m_labelPower, QString::asprintf("POWER = %f", m_currentStack->stack_power()));
    // The mixing choice is the stack's half-width: 1, 3, 5, 7 or 9 bins.
    m_gather = m_currentStack->gather_get(std::max(0, m_comboTraceMixing->currentIndex()));
    // The flow is given a copy, so m_gather keeps the data as the stack delivered it. The flow may
    // also return nothing, in which case no wiggles are added.
    std::shared_ptr<Gather> processed = m_gather ? m_streamEditor->m_sequence->processGather(m_gather->copy()) : nullptr;
    if (processed) {
        auto wiggles = std::make_shared<PR_Wiggles>();
        wiggles->setGather(processed);
        m_displayWidget->applyToDisplay(wiggles);
        // These settings follow applyToDisplay(), so they take precedence over what the display
        // page has set for the same members.
        wiggles->m_individualScaling = true;
        wiggles->m_axisMode = 1;
        wiggles->m_axisTable = Hdr::Trace;
        wiggles->m_axisColumn = "Distance";
        m_plot->addRenderable(wiggles, 0);
        m_plot->addOverlay(std::make_shared<PR_AxisLines>(true, false, 1.0f, QColor(170, 250, 170, 255)), 1);
    }
    m_plot->setScaleMethod_2();
    m_plot->mooz();
    m_plot->addUIH(m_mouseClickUIH);
    m_plot->addUIH(m_keyClickUIH);
    m_plot->addUIH(m_mouseMoveUIH);
}

void ProfileManagerWidget::handleMapClick(double x, double y)
{
    m_currentProfile.reset();
    if (m_profiles.empty()) return;
    // There is no limit on the distance, so a click far from all lines still picks the nearest
    // profile.
    const int64_t best = nearestProfile(m_profiles, x, y);
    if (best >= 0) m_currentProfile = m_profiles[static_cast<size_t>(best)];
    // All three reloads read m_currentProfile, so it is set before them. m_currentStackName is
    // kept, which lets the user click through the profiles and see the same stack of each one that
    // has it.
    reload_map();
    reloadListOfStacks();
    reloadMainPlot();
}

void ProfileManagerWidget::reload_map()
{
    // The map keeps its extra overlays between calls, so without this the lines would pile up with
    // every reload.
    m_mapWidget->m_extraOverlays.clear();
    m_labelMap->setText(QString());
    for (const std::shared_ptr<Profile_New>& p : m_profiles)
        if (p && p->m_line) m_mapWidget->addExtraOverlay(segmentOf(*p->m_line, QColor(0, 0, 0, 255), 3.0f));
    // The current profile has already been added in black with the others; this green segment is
    // added after them and is wider, 4 against 3.
    if (m_currentProfile && m_currentProfile->m_line)
        m_mapWidget->addExtraOverlay(segmentOf(*m_currentProfile->m_line, QColor(0, 255, 0, 255), 4.0f));
    m_mapWidget->reloadOverlays(true);
    m_mapWidget->m_plot->repaintPlot();
}

void ProfileManagerWidget::stack()
{
    if (!m_merge || !m_path.valid()) return;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const RootPath optionsPath = stackOptionsPath();
    std::shared_ptr<DataStore> options;
    if (fs.file_exists(optionsPath)) options = fs.dataStore_read(optionsPath);
    // A file that is missing or gives no store leads to an empty one, so the dialog also works the
    // first time.
    if (!options) options = std::make_shared<DataStore>();

    const std::vector<std::string> velocities = m_merge->velocity_list();
    // The job needs a velocity field, so the dialog is not even opened when the merge has none.
    if (velocities.empty()) {
        AskUser::instance().critical(this, QStringLiteral("Cannot create stacks"),
                                     QStringLiteral("Need to define a stacking velocity"));
        return;
    }
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    struct Field {
        const char* label;
        const char* key;
        const char* defaultText;
        QLineEdit* edit;
    };
    // The position in this list is the row in the grid, 0 to 6, and the velocity choice below
    // takes row 7. A further field would need that row moved. The key serves both the stored
    // options and the job's declared options.
    std::vector<Field> fields = {{"Stack prefix", "leName", "PLEASE_EDIT", nullptr},
                                 {"Minimum offset (ft/m)", "leMinOff", "0", nullptr},
                                 {"Maximum offset (ft/m)", "leMaxOff", "20000", nullptr},
                                 {"Bin center spacing (ft/m)", "leBinSpacing", "100", nullptr},
                                 {"Bin radius (ft/m)", "leRadius", "200", nullptr},
                                 {"Sample interval (ms)", "leDigi", "4", nullptr},
                                 {"Maximum time (ms)", "leMaxTime", "2000", nullptr}};
    for (size_t i = 0; i < fields.size(); ++i) {
        Field& f = fields[i];
        f.edit = grid->addLabeledLineEdit(QString::fromLatin1(f.label), QString(), static_cast<int>(i));
        Tools_Qt::loadLineEdit(f.edit, options, f.key, f.defaultText);
    }
    // The prefix names the stacks' files; the numbers take what the stacking
    // job declares for them.
    checkPathNameOnAccept(fields[0].edit, QString::fromLatin1(fields[0].label));
    // The loop starts at 1 because field 0 is the prefix, which is a name and has its own check
    // above.
    for (size_t i = 1; i < fields.size(); ++i)
        checkOptionOnAccept(fields[i].edit, QString::fromLatin1(fields[i].label),
                            GenerateProfileStacks::declaredOptions(), fields[i].key);
    ComboStringList* velocity = grid->addLabeledComboStringListItems(QStringLiteral("Velocity field"), 7,
                                                                     Tools_Qt::toStringList(velocities));
    velocity->setCurrentIndex(0);
    comboChoice_load(velocity, *options, "Velocity");
    checkChoiceOnAccept(velocity, QStringLiteral("Velocity field"));

    auto* editor = new StreamEditorWidget;
    editor->m_sharedData->setMerge(m_merge);
    editor->openPath(stackStreamPath());
    panel->addWidget(editor, 10);
    WidgetDialog dialog(this, QStringLiteral("Stack generation"), panel, true);
    dialog.exec();
    // Up to here nothing has been written, so cancelling leaves the stored options and the stream
    // file as they were.
    if (!dialog.m_accepted) return;

    const bool streamSaved = editor->save();
    editor->m_sequence->applyAll();
    // The job receives the flow inside its options, taken from the editor's sequence and not from
    // the file. A stream file that could not be saved therefore does not hold up the job.
    auto stream = std::make_shared<Buffer>(100);
    editor->m_sequence->serialize_STL(stream);
    options->buffer_set("Stream", stream);
    // Stored as typed, once OK let them pass.
    for (const Field& f : fields) options->value_set(f.key, f.edit->text().toStdString());
    comboChoice_save(velocity, *options, "Velocity");
    options->value_set(Hdr::Merge_Name, m_merge->mergeName());
    options->value_set(Hdr::VelmoraPath, m_merge->projectPath());
    options->value_set(Hdr::ClassName, "GenerateProfileStacks");
    // Set anew for each run, since the options file is shared and may have been written last for
    // another collection. ipc_jobupdate() compares this value with m_name to recognise its own
    // jobs.
    options->value_set("ProfileCollectionName", m_name);
    // The job takes the options given: only the dialog's values for next
    // time are lost. After a stream that could not be saved (told) the
    // failure is not told twice.
    const bool saved = fs.dataStore_save(optionsPath, options);
    if (streamSaved)
        saveLanded(this, QStringLiteral("Stack options not saved"), QStringLiteral("stack options"),
                   optionsPath, saved);
    if (!Tools_Qt::launchSingleCPU(options, this)) return;
    AskUser::instance().message(this, QStringLiteral("Stack creation started"),
                                QStringLiteral("The basemap will automatically reload when job done"));
}

void ProfileManagerWidget::ipc_handle_message(std::shared_ptr<DataStore> /*message*/)
{
    ipc_log() << "ProfileManagerWidget::ipc_handle_message()" << std::endl;
}

void ProfileManagerWidget::ipc_jobupdate(std::shared_ptr<DataStore> record)
{
    if (!record || !m_merge) return;
    // The two plain comparisons come before the confirmation below. A missing field reads as empty
    // text, so a record without a status is dropped, as are reports of jobs still running.
    if (record->value_get("ProfileCollectionName", "") != m_name) return;
    if (record->value_get("Status", "") != "Finished") return;
    // A merge of the same name in another data root is another merge. The
    // sending host plays no part: a job of another host that shares this
    // data root wrote its stacks here, and its summary there says so.
    if (!MergeJobs::endConfirmedHere(record, *m_merge, {"ProfileCollectionName"})) return;
    reload_map();
    // The selection is carried over by name, so new stacks show up as available without disturbing
    // it.
    reloadListOfStacks();
}

// ============================================================================
// AddProfilesWidget
// ============================================================================

AddProfilesWidget::AddProfilesWidget(const std::shared_ptr<Program_Merge>& merge, const std::string& collectionName,
                                     const std::vector<std::shared_ptr<Profile_New>>& profiles)
    : BoxLayoutWidget(new QVBoxLayout, 0, 0), m_merge(merge), m_name(collectionName), m_existingProfiles(profiles)
{
    setObjectName(QStringLiteral("AddProfilesWidget"));
    BoxLayoutWidget* row = addHBoxLayoutWidget(0, 3, 3);
    row->addPushButton(QStringLiteral("Clear all lines"), 0, this, SLOT(clear_all()));
    label_setText_blue(row->addColorLabel(QString(), 10, Qt::AlignCenter),
                       QStringLiteral("Left-click and drag to add new profiles"));
    m_plot = new Painter_CompositeWidget(nullptr, false, false, 1002, 4);
    m_plot->m_showColorBar = false;
    m_plot->setScaleMethod_0();
    addWidget(m_plot, 10);

    // A table without "Killed" has every row live.
    auto live = [](const std::shared_ptr<const Table>& t) {
        // A null table becomes an empty one, so the renderables made below get a table in any
        // case. The lambda names no return type, so its three returns have to agree on a shared
        // pointer to a non-const Table.
        if (!t) return std::make_shared<Table>("Empty", 0);
        // The range picks the rows where the value is 0, with room for rounding; a row marked 1
        // falls outside and is left out.
        if (t->column_exists(Hdr::Killed)) return t->select_rows(Hdr::Killed, -0.5, 0.5);
        // A negative row count is raised to 0 first, since the conversion to size_t would turn it
        // into a huge size.
        std::vector<int64_t> rows(static_cast<size_t>(std::max<int64_t>(t->row_count(), 0)));
        for (size_t r = 0; r < rows.size(); ++r) rows[r] = static_cast<int64_t>(r);
        return t->select_row_list(rows);
    };
    m_liveShots = live(m_merge ? m_merge->shot_table() : nullptr);
    m_liveStations = live(m_merge ? m_merge->station_table() : nullptr);
    auto points = [](const std::shared_ptr<Table>& t) {
        auto r = std::make_shared<PR_Table>(t);
        r->m_xColumn = "Easting";
        r->m_yColumn = "Northing";
        r->m_colorByColumn = false;
        r->m_symbolSize = 3;
        r->m_color = QColor(200, 200, 200, 255);
        return r;
    };
    m_shotsRenderable = points(m_liveShots);
    m_stationsRenderable = points(m_liveStations);
    m_lineUIH = std::make_shared<LineDragUIH>();
    connect(m_lineUIH.get(), &UIH::userEvent, this, &AddProfilesWidget::handleLineUIH);
    // The first drawing uses both renderables and the drag handler, so it comes after they are
    // made.
    reload_plot();
}

AddProfilesWidget::~AddProfilesWidget() = default;

void AddProfilesWidget::clear_all()
{
    // This drops the lines dragged in this dialog; the profiles the collection already has are
    // drawn again.
    m_lines.clear();
    reload_plot();
}

void AddProfilesWidget::reload_plot()
{
    m_plot->clearPlot();
    m_plot->addRenderable(m_shotsRenderable, 0);
    m_plot->addRenderable(m_stationsRenderable, 0);
    // Existing profiles are drawn in blue and the new lines in red, both over the shot and station
    // points.
    for (const std::shared_ptr<Profile_New>& p : m_existingProfiles)
        if (p && p->m_line) m_plot->addOverlay(segmentOf(*p->m_line, QColor(0, 0, 255), 3.0f), 1000);
    for (const std::shared_ptr<Line>& line : m_lines) m_plot->addOverlay(segmentOf(*line, QColor(255, 0, 0), 3.0f), 1000);
    m_plot->mooz();
    m_plot->addUIH(m_lineUIH);
}

void AddProfilesWidget::handleLineUIH(UIH* /*handler*/)
{
    // The handler also reports while the mouse is still moving; a line is taken once the drag has
    // ended.
    if (m_lineUIH->Dragging) return;
    const std::shared_ptr<Line> line = m_lineUIH->segment();
    if (line) {
        std::cout << "AddProfilesWidget::handleLineUIH length " << line->length << std::endl;
        // The length has to exceed the minimum, so a plain click or a tiny drag adds no profile.
        // Lines kept here are what add_new_profiles() reads after the dialog is accepted.
        if (line->length > kMinimumLength) m_lines.push_back(line);
    }
    reload_plot();
}

}  // namespace Tarnwick
