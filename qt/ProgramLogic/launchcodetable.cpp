#include "qt/ProgramLogic/launchcodetable.h"

#include "data/Gravity/gravity.h"
#include "data/ProgramLogic/ipc_sender.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Cardovane/cardovanedisplaywidget.h"
#include "qt/Cardovane/cardovanemergewidget.h"
#include "qt/Cardovane/cardovanetomographywidget.h"
#include "qt/Elastic/elastictestwidget.h"
#include "qt/Gravity/gravityprojectwidget.h"
#include "qt/Shared/askuser.h"
#include "qt/MergeManager/tabbedwindow.h"
#include "qt/Refraction/globalbasemapwidget.h"
#include "qt/Residual/residualstaticssolutionwidget.h"
#include "qt/SWI/swi_mainwindow.h"
#include "qt/Segy/segydirectpickerwidget.h"
#include "qt/Segy/segyvolumecomparewidget.h"
#include "qt/Segy/segywidget.h"
#include "qt/Shell/basicvelmoraappwidget.h"
#include "qt/Shell/cardovanetomoexportwidget.h"
#include "qt/Stack/stackwidget.h"
#include "qt/Uphole/depthbuilderwidget.h"
#include "qt/Uphole/upholemanagerwidget.h"
#include "qt/Uphole/wellcollectionwidget.h"
#include "qt/Velocity/svcw_velocitypickerwidget_toplevel.h"
#include "qt/Velocity/velocitycomparisonwidget.h"
#include "qt/Volume/volumeeditorwidget.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

#include <cstdlib>
#include <iostream>

namespace Tarnwick {

namespace {
const char* kSource = "qt/ProgramLogic/launchcodetable";
constexpr const char* kGravityAppName = "Velmora FTG modeling";

// The execution record read again, for the rows that want the newest one; a
// missing file gives an empty record.
std::shared_ptr<DataStore> recordReread()
{
    std::shared_ptr<DataStore> record = VelmoraAppData::instance().executionData_Load();
    return record ? record : std::make_shared<DataStore>();
}

ToolWindow tool(QWidget* widget, const char* title, const char* icon = LaunchCodeTable::kProductIcon)
{
    return ToolWindow{widget, title, icon, false};
}

// No window for a tool that cannot open its subject: the reason is reported
// (`report` first) and told in a box titled "Cannot open <what>", so that a
// process started from a menu does not end without a word. For the start-up
// tests (VELMORA_TOOL_CHECK) the box is named on standard output instead.
ToolWindow windowRefused(const std::string& report, const QString& what, const std::string& why)
{
    VELMORA_REPORT(report + ": " + why);
    const QString title = QStringLiteral("Cannot open ") + what;
    if (std::getenv("VELMORA_TOOL_CHECK"))
        std::cout << "Box: " << title.toStdString() << " | " << why << std::endl;
    else
        AskUser::instance().critical(nullptr, title, QString::fromStdString(why));
    return ToolWindow();
}

// The gravity project of the record; its name and data root are checked by
// the project, and a refused one opens no window.
ToolWindow gravityProjectTool()
{
    std::cout << "main LCGravityProjectWidget 1" << std::endl;
    // The project checks its data root against the known data roots, which
    // are settings of the process's own scope: it is opened before the
    // application takes the tool's name, which scopes the later settings.
    const std::shared_ptr<DataStore> record = recordReread();
    std::string root, name;
    if (!record->value_get_required(Hdr::VelmoraPath, root) || !record->value_get_required("Name", name))
        return windowRefused("No gravity project window", QStringLiteral("gravity project"),
                             "the record names no project or data root");
    // The record's root is taken only when it is one of the user's; the
    // refusal below tells one that is not.
    const bool known = IPC::isKnownDataRoot(root);
    const DataRoot dataRoot = known ? VelmoraAppData::data_root(root) : DataRoot();
    // Naming a project never makes it: only the new-project dialog does.
    if (path_name_valid(name) && known && !GravityProject::exists(dataRoot, name))
        return windowRefused("No gravity project window", QStringLiteral("gravity project"),
                             "no gravity project \"" + name + "\" in the data root \"" + name_printable(root) + "\"");
    std::shared_ptr<GravityProject> project;
    if (known) project = std::make_shared<GravityProject>(dataRoot, name);
    if (!project || !project->valid()) {
        std::string refusal = path_name_refusal(name);
        if (refusal.empty() && !known) {
            refusal = "the data root is not one of the known data roots";
        } else if (refusal.empty()) {
            const RootPath projects = VelmoraAppData::gravityProjects_path(dataRoot);
            refusal = !projects.valid() ? "its folder is reached through a link that leads out of the data root"
                                        : "its folder could not be opened or made (" +
                                              VelmoraFileSystem::instance().failure_reason(projects) + ")";
        }
        const std::string why = "the gravity project \"" + name_printable(name) + "\" of the data root \"" +
                                name_printable(root) + "\" was refused: " + refusal;
        return windowRefused("No gravity project window", QStringLiteral("gravity project"), why);
    }
    QCoreApplication::setApplicationName(kGravityAppName);
    QApplication::setWindowIcon(QIcon(LaunchCodeTable::kProductIcon));
    return tool(new GravityProjectWidget(project), kGravityAppName);
}

// The surface-wave main window of the record's merge and model; a record
// without them, a merge or model name that cannot be a folder name, a data
// root that is not a known one, a merge that does not exist there and a model
// that does not exist in it open no window (and make nothing).
ToolWindow swiMainWindowTool()
{
    const std::shared_ptr<DataStore> record = recordReread();
    std::string merge, model;
    const bool named = record->value_get_required(Hdr::Merge_Name, merge) &&
                       record->value_get_required("ModelName_SWI", model) &&
                       record->value_exists(Hdr::VelmoraPath);
    const std::string root = record->value_get(Hdr::VelmoraPath, "");
    const QString what = QStringLiteral("surface-wave model");
    if (!named)
        return windowRefused("No surface-wave window: the merge or model name was refused", what,
                             "the record names no merge, model or data root");
    if (!path_name_valid(merge) || !path_name_valid(model)) {
        const std::string refusal = path_name_refusal(path_name_valid(merge) ? model : merge);
        return windowRefused("No surface-wave window: the merge or model name was refused", what,
                             "the surface-wave model \"" + name_printable(model) + "\" of the merge \"" +
                                 name_printable(merge) + "\" was refused: " + refusal);
    }
    if (!VelmoraAppData::instance().pathList_contains(root) ||
        !VelmoraAppData::merge_path_existing(VelmoraAppData::data_root(root), merge).valid()) {
        return windowRefused("No surface-wave window", what,
                             "no merge \"" + name_printable(merge) + "\" in the data root \"" + name_printable(root) +
                                 "\"");
    }
    // The window refuses a model that does not exist: naming one never makes it.
    auto* window = new SWI_MainWIndow(record, nullptr);
    if (window->m_refusal.empty()) return tool(window, "Velmora - Surface Waveform Inversion");
    const std::string why = window->m_refusal;
    delete window;
    return windowRefused("No surface-wave window", what, why);
}

// The stacked-volume comparison of the record's project; a project that
// cannot be opened has shown "Cannot start app" and opens no window.
ToolWindow stackCompareTool()
{
    auto* widget = new SegyVolumeCompareWidget();
    if (widget->m_startRefused) {
        delete widget;
        return ToolWindow();
    }
    return tool(widget, "SEG-Y Stacked Volume Comparison");
}

ToolWindow cardovaneMergeTool()
{
    const std::shared_ptr<DataStore> record = recordReread();
    QMessageBox box(QMessageBox::Information, "Cardovane merge creation application",
                    "This window is running in a separate executable.\nYou may open additional copies if needed",
                    QMessageBox::Ok);
    box.setDefaultButton(static_cast<QPushButton*>(nullptr));
    AskUser::run(box);
    // The home folder as the record names it.
    return tool(new CardovaneMergeWidget(VelmoraAppData::root_path_of(record->value_get("brellin_home", ""))),
                "Cardovane project merge");
}

ToolWindow mergeManagerTool()
{
    const std::shared_ptr<DataStore> record = recordReread();
    const std::string merge = record->value_get(Hdr::Merge_Name, "");
    ToolWindow t = tool(new TabbedWindow(record, 0, nullptr), "");
    t.title = "Velmora - " + QString::fromStdString(merge);
    t.fit = true;
    return t;
}

}  // namespace

LaunchCodeTable& LaunchCodeTable::instance()
{
    static LaunchCodeTable table;
    return table;
}

// The product's rows, in the order of comparison.
LaunchCodeTable::LaunchCodeTable()
{
    using Record = std::shared_ptr<DataStore>;
    const auto row = [this](const char* code, Builder builder) { m_rows.emplace_back(code, std::move(builder)); };
    row("LCGravityProjectWidget", [](const Record&) { return gravityProjectTool(); });
    row("LCResidualSolutionWidget",
        [](const Record&) { return tool(new ResidualStaticsSolutionWidget(), "Residual statics solution"); });
    row("LCCardovaneTomoExport",
        [](const Record&) { return tool(new CardovaneTomoExportWidget(), "Cardovane tomography export"); });
    row("LCCardovaneMergeWidget", [](const Record&) { return cardovaneMergeTool(); });
    row("LCRefractionProject", [](const Record&) { return mergeManagerTool(); });
    row("LCSWIMainWindow", [](const Record&) { return swiMainWindowTool(); });
    row("LCVelPickerWidget", [](const Record&) {
        auto* window = new SVCW_VelocityPickerWidget_TopLevel();
        if (window->m_refusal.empty()) return tool(window, "Velocity Analysis");
        const std::string why = window->m_refusal;
        delete window;
        return windowRefused("No velocity analysis window", QStringLiteral("velocity analysis project"), why);
    });
    row("LCVelmora", [](const Record&) { return tool(new BasicVelmoraAppWidget(), "Velmora"); });
    row("LCCardovaneTomography",
        [](const Record&) { return tool(new CardovaneTomographyWidget(nullptr), "Cardovane Tomography"); });
    row("LCElastic2D",
        [](const Record&) { return tool(new ElasticTestWidget(), "2D Elastic Wave Equation test", kOxlarkIcon); });
    row("LCCardovaneProject", [](const Record&) {
        return tool(new CardovaneDisplayWidget(), "Oxlark: Cardovane project picker", kOxlarkIcon);
    });
    row("LCStackViewer",
        [](const Record&) { return tool(new StackWidget(), "Stack import and viewer", kOxlarkIcon); });
    row("LCSegyPicker",
        [](const Record&) { return tool(new SegyDirectPickerWidget(), "Oxlark: SEGY picker", kOxlarkIcon); });
    row("LCVolumeEditorWidget",
        [](const Record&) { return tool(new VolumeEditorWidget(), "Generic volume editor", kOxlarkIcon); });
    row("LCVelocityCompareWidget", [](const Record& startup) {
        const std::string source = startup ? startup->value_get("Source", "SEGY") : std::string("SEGY");
        return tool(new VelocityComparisonWidget(source), "SEG-Y Velocity Volume Comparison");
    });
    row("LCStackCompareWidget", [](const Record&) { return stackCompareTool(); });
    row("LCDepthBuilder",
        [](const Record&) { return tool(new DepthBuilderWidget(), "Experimental depth model builder"); });
    row("LCUpholeProjectWidget",
        [](const Record&) { return tool(new UpholeManagerWidget(), "Uphole survey manager"); });
    row("LCWellCollectionWidget",
        [](const Record&) { return tool(new WellCollectionWidget(), "Well collection"); });
    row("LCSegyMapEditor",
        [](const Record&) { return tool(new SegyWidget(false, nullptr), "SEG-Y Header Map Editor"); });
    row("LCGlobalBasemap",
        [](const Record&) { return tool(new GlobalBasemapWidget(), "Multiple project basemap viewer"); });
}

void LaunchCodeTable::add(const std::string& code, Builder builder)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        bool held = false;
        for (const auto& row : m_rows) held = held || row.first == code;
        if (!held && builder) {
            m_rows.emplace_back(code, std::move(builder));
            return;
        }
    }
    VELMORA_REPORT("Launch-code table: refused row \"" + code + "\"");
}

LaunchCodeTable::Builder LaunchCodeTable::find(const std::string& code) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& row : m_rows)
        if (row.first == code) return row.second;
    return Builder();
}

std::vector<std::string> LaunchCodeTable::codes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> codes;
    for (const auto& row : m_rows) codes.push_back(row.first);
    return codes;
}

}  // namespace Tarnwick
