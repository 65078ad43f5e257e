/*
 * Loads two velocity volumes, compares them on one vertical axis and shows them on a basemap and
 * in map, profile and vertical profile panels. The source given to the constructor fixes the mode,
 * which decides the controls built and whether volumes are read from SEGY files or resampled from
 * two models. Both loaders end the same way: set_volume1 and set_volume2 put the volumes into
 * m_data and derive the converted second volume, the basemap is redrawn, and the changed signal
 * goes out last. Panels are handed that same m_data. Mouse positions on the basemap also pass
 * through m_data, whose signals lead back to the handlers here.
 */
#include "qt/Velocity/velocitycomparisonwidget.h"

#include "data/AANS/aans_model.h"
#include "data/Seismic/compressedvolume.h"
#include "data/Shared/bounds.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "data/Shared/htmlpage.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"
#include "data/WellLog/welllogcollection.h"
#include "qt/Database/modelgeometry_columnwidget.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/helpbutton.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_path.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Velocity/vcw_mapwidget.h"
#include "qt/Velocity/vcw_profilewidget.h"
#include "qt/Velocity/vcw_shareddata.h"
#include "qt/Velocity/vcw_verticalprofilewidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <set>

namespace Tarnwick {

namespace {

constexpr const char* kSource = "qt/Velocity/velocitycomparisonwidget";
const QString kSplitterStyle = QStringLiteral("QSplitter::handle{background: teal;}");
// Key of the stored settings record. read_defaults and save_defaults must use the same key, and a
// changed key makes settings stored under the old one unreachable.
const char* const kRecord = "VelCompare";

// Flushes after each line so that the last step reached is visible even if the process dies in the
// step that follows.
void trace(const char* text) { std::printf("VelocityComparisonWidget::%s\n", text); std::fflush(stdout); }

// The tests run left to right and stop at the first failure, so a null volume or a volume without
// a grid is answered with false and never dereferenced.
bool volumeUsable(const std::shared_ptr<CompressedVolume>& v)
{
    return v && v->m_valid && v->m_grid && v->m_grid->m_valid;
}

// Keeps six significant digits, not six decimals: 1234.567 becomes "1234.57" and 1234567 becomes
// "1.23457e+06".
QString number6(double v) { return QString::number(v, 'g', 6); }

// Reads a number stored as text. Missing, non-numeric and non-finite entries give the default,
// while trailing text is tolerated: with a default of 10, "25.5" gives 25.5, "25 ft" gives 25, and
// "abc" gives 10.
double recordNumber(const std::shared_ptr<DataStore>& record, const char* key, double defaultValue)
{
    const std::string text = record->value_get(key, std::string());
    if (text.empty()) return defaultValue;
    const char* end = nullptr;
    const double v = strtod_c(text.c_str(), &end);
    // An end pointer that has not moved means no number was read. The finite test keeps a stored
    // "inf" or "nan" out of the import settings.
    return (end == text.c_str() || !std::isfinite(v)) ? defaultValue : v;
}

// A push button that opens a menu of entries, each calling a slot.
QPushButton* menuButton(BoxLayoutWidget* row, const QString& text, QObject* receiver,
                        const std::vector<std::pair<QString, const char*>>& entries)
{
    QPushButton* button = row->addPushButton(text, 0);
    // QPushButton::setMenu does not take ownership, so the button is made the menu's parent and
    // destroys it.
    auto* menu = new QMenu(button);
    // The slots are strings made by SLOT() and are looked up by name at run time. Renaming a slot
    // without changing its entry still compiles, but the menu item then does nothing.
    for (const auto& [entry, slot] : entries) menu->addAction(entry, receiver, slot);
    button->setMenu(menu);
    return button;
}

}  // namespace

VelocityComparisonWidget::VelocityComparisonWidget(const std::string& source)
    : QSplitter(Qt::Horizontal, nullptr), m_source(source)
{
    setObjectName(QStringLiteral("VelocityComparisonWidget"));
    setStyleSheet(kSplitterStyle);
    // Held until the end of construction so that reload_basemap returns at once if filling the
    // combo box or check boxes fires it before the basemap and the data are ready.
    m_busy = true;
    // Must be set before build_left_panel, which picks its controls by it. Only the exact text
    // "Models" selects model mode; other sources, including an empty one, give SEGY mode.
    m_segy_mode = source != "Models";
    m_data = std::make_shared<VCW_SharedData>();

    addWidget(build_left_panel());
    m_tabs = new QTabWidget;
    addWidget(m_tabs);
    // Stretch 0 against 10 gives extra width to the panel tabs when the window grows, while the
    // options side keeps its size.
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);

    read_defaults();

    // The handlers are created once and kept as members; load_basemap attaches the same two
    // objects whenever it draws a volume.
    m_clickUIH = std::make_shared<MouseClickUIH>();
    connect(m_clickUIH.get(), &UIH::userEvent, this, &VelocityComparisonWidget::handleMap_MouseClick);
    m_moveUIH = std::make_shared<MouseMoveUIH>();
    connect(m_moveUIH.get(), &UIH::userEvent, this, &VelocityComparisonWidget::handleMap_MouseMove);
    // Listening to the shared data rather than to the basemap's own handler lets a position set
    // from elsewhere through m_data move the cursor here as well.
    connect(m_data.get(), &VCW_SharedData::mousemove, this, &VelocityComparisonWidget::handle_mouse_move);
    connect(m_data.get(), &VCW_SharedData::mouseclick, this, &VelocityComparisonWidget::handle_mouse_click);
    m_busy = false;
}

VelocityComparisonWidget::~VelocityComparisonWidget() = default;

// Builds the options tabs above the basemap and returns them without a parent; the constructor's
// addWidget takes ownership. It fills m_labels, m_lists and the two status labels, whose layout
// the loaders rely on, so a change to the rows here must be matched there.
QWidget* VelocityComparisonWidget::build_left_panel()
{
    auto* left = new QSplitter(Qt::Vertical);
    auto* tabs = new QTabWidget;
    auto* options = new BoxLayoutWidget(new QVBoxLayout, 0, 0);

    BoxLayoutWidget* views = options->addHBoxLayoutWidget(0, 3, 3);
    menuButton(views, QStringLiteral("Basemap views"), this,
               {{QStringLiteral("Side-by-side, tabbed display"), SLOT(open_map_tab_v())},
                {QStringLiteral("Stacked, tabbed display"), SLOT(open_map_tab_h())},
                {QStringLiteral("Side-by-side, stand-alone window"), SLOT(open_map_window_v())},
                {QStringLiteral("Stacked, stand-alone window"), SLOT(open_map_window_h())}});
    menuButton(views, QStringLiteral("Profile views"), this,
               {{QStringLiteral("Tabbed display"), SLOT(open_profile_tab_h())},
                {QStringLiteral("Stand-alone window"), SLOT(open_profile_window_h())}});
    menuButton(views, QStringLiteral("Vertical profile views"), this,
               {{QStringLiteral("Tabbed display"), SLOT(open_vertical_tab())},
                {QStringLiteral("Stand-alone window"), SLOT(open_vertical_window())}});
    views->addStretch(10);

    options->addSpacing(10);
    BoxLayoutWidget* load = options->addHBoxLayoutWidget(0, 3, 3);
    if (!m_segy_mode) {
        load->addPushButton(QStringLiteral("Select both Velmora models"), 0, this, SLOT(open_both_models()));
        load->addStretch(10);
    } else {
        load->addPushButton(QStringLiteral("Open both SEGY files"), 0, this, SLOT(open_both_segy()));
        load->addStretch(10);
        load->addPushButton(QStringLiteral("Open SEGY map editor"), 0, this, SLOT(open_segy_dictionary()));
        load->addToolButton(QIcon(QStringLiteral(":Images/Help.png")), QStringLiteral("Application help"), 0, this,
                            SLOT(help()));
        // The button's connection does not keep its receiver alive, so the member has to hold the
        // capper for as long as the button exists.
        m_screenCapper = std::make_shared<ScreenCapper>(this);
        load->addToolButton(QIcon(QStringLiteral(":Images/Camera.png")), QStringLiteral("Screen shot"), 0,
                            m_screenCapper.get(), SLOT(screenshot_justclip()));
    }

    options->addSpacing(10);
    BoxLayoutWidget* profiles = options->addHBoxLayoutWidget(0, 3, 3);
    profiles->addLabel(QStringLiteral("Imported profiles"), 0, Qt::AlignCenter);
    profiles->addPushButton(QStringLiteral("Help"), 0, this, SLOT(pro_help()));
    profiles->addPushButton(QStringLiteral("Load ASCII file"), 0, this, SLOT(pro_load()));
    profiles->addPushButton(QStringLiteral("Clear all"), 0, this, SLOT(pro_clear()));
    profiles->addStretch(10);

    options->addSpacing(10);
    GridLayoutWidget* values = options->addGridLayoutWidget(0, 3, 3);
    const std::vector<QString> names =
        m_segy_mode ? std::vector<QString>{"SEGY #1", "Map #1", "Elevation #1", "", "SEGY #2", "Map #2",
                                           "Elevation #2", ""}
                    : std::vector<QString>{"Model #1 path", "Model #1 merge", "Model #1 type", "Model #1 model", "",
                                           "Model #2 path", "Model #2 merge", "Model #2 type", "Model #2 model", ""};
    // Counts the value labels separately from the grid rows, because empty names take a row but no
    // label. In SEGY mode "SEGY #2" sits in row 4 yet is m_labels[3]. The files therefore use 0 to
    // 2 and 3 to 5, and the models use 0 to 3 and 4 to 7.
    int label = 0;
    for (size_t row = 0; row < names.size(); ++row) {
        if (names[row].isEmpty()) {
            values->addLabel(QStringLiteral("  "), static_cast<int>(row), 1);
            continue;
        }
        m_labels[label++] = values->addLabeledValue(names[row], QString(), static_cast<int>(row));
    }
    // The captions keep their natural width and the values take the rest, so long paths get the
    // room.
    if (auto* layout = qobject_cast<QGridLayout*>(values->layout())) {
        layout->setColumnStretch(0, 0);
        layout->setColumnStretch(1, 10);
    }

    GridLayoutWidget* positions = options->addGridLayoutWidget(0, 3, 3);
    // The two status labels mean different things by mode: in SEGY mode they report the optional
    // CSV imports, in model mode the counts of the first model.
    if (m_segy_mode) {
        positions->addPushButton(QStringLiteral("Read shot CSV file (optional)"), 0, 0, this, SLOT(open_shot_csv()));
        m_labelShots = positions->addColorLabel(QStringLiteral("No shots imported"), 0, 1);
        positions->addPushButton(QStringLiteral("Read station CSV file (optional)"), 1, 0, this,
                                 SLOT(open_station_csv()));
        m_labelStations = positions->addColorLabel(QStringLiteral("No stations imported"), 1, 1);
        m_labelShots->setAlignment(Qt::AlignCenter);
        m_labelStations->setAlignment(Qt::AlignCenter);
    } else {
        m_labelShots = positions->addLabeledValue(QStringLiteral("Model #1 shot count"), QString(), 0);
        m_labelStations = positions->addLabeledValue(QStringLiteral("Model #1 station count"), QString(), 1);
    }
    options->addStretch(10);
    // The options scroll on a small screen; the map keeps its height.
    tabs->addTab(Tools_Qt::scrollable(options), QStringLiteral("Options"));

    if (m_segy_mode) {
        for (int file = 0; file < 2; ++file) {
            auto* split = new QSplitter(Qt::Vertical);
            for (int k = 0; k < 2; ++k) {
                auto* list = new QListWidget;
                // A fixed-pitch font keeps columns in the grid lines and the text header aligned.
                list->setFont(QFont(QStringLiteral("Courier"), 10));
                split->addWidget(list);
                // Index is file * 2 + k: the first file owns 0 and 1, the second 2 and 3. The even
                // list receives the grid lines and the odd one the text header, as set_volume1 and
                // set_volume2 expect.
                m_lists[file * 2 + k] = list;
            }
            Tools_Qt::adjustFontSize(split, -1, true);
            tabs->addTab(split, file == 0 ? QStringLiteral("Segy #1 info") : QStringLiteral("Segy #2 info"));
        }
    }
    left->addWidget(tabs);

    auto* mapPanel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    mapPanel->setMinimumHeight(400);
    m_labelLocation = mapPanel->addColorLabel(QStringLiteral("Location"), 0, Qt::AlignCenter);
    BoxLayoutWidget* row = mapPanel->addHBoxLayoutWidget(0, 3, 3);
    row->addLabel(QStringLiteral("Elevation grid:"));
    m_comboGrid = row->addComboStringList(0, this, SLOT(reload_basemap()));
    // The order of these entries is a contract with load_basemap, which chooses the volume by
    // index and not by text.
    m_comboGrid->setStrings(m_segy_mode ? QStringList{"Segy #1", "Segy #2 - input", "Segy #2 - converted"}
                                        : QStringList{"Model #1", "Model #2 - input", "Model #2 - converted"});
    row->addStretch(10);
    m_checkShots = row->addCheckBox(QStringLiteral("Shots"), 0, this, SLOT(reload_basemap()));
    m_checkStations = row->addCheckBox(QStringLiteral("Stations"), 0, this, SLOT(reload_basemap()));
    m_basemap = new Painter_CompositeWidget(nullptr, false, true, 1001, 4);
    // The plot's own cursor is off because the position is marked through m_cursorOverlay, which
    // handle_mouse_move updates.
    m_basemap->m_showCursor = false;
    m_basemap->clearRenderables();
    mapPanel->addWidget(m_basemap, 10);
    left->addWidget(mapPanel);
    return left;
}

// ---- defaults ---------------------------------------------------------------------

void VelocityComparisonWidget::read_defaults()
{
    auto& app = VelmoraAppData::instance();
    // The application defaults are shared, so the mutex is held from fetching them until the last
    // value is read.
    std::lock_guard<std::recursive_mutex> lock(app.mutex());
    const auto defaults = app.defaults_get();
    // With no stored record the members keep the values they already have, and the defaults passed
    // below are not used.
    if (!defaults || !defaults->tree_exists(kRecord)) return;
    const auto r = defaults->tree_get(kRecord);
    m_temp_dict_file1 = r->value_get("m_temp_dict_file1", std::string());
    m_temp_segy_file1 = r->value_get("m_temp_segy_file1", std::string());
    m_temp_maxz1 = recordNumber(r, "m_temp_maxz1", 0.0);
    m_temp_dz1 = recordNumber(r, "m_temp_dz1", 10.0);
    m_temp_dict_file2 = r->value_get("m_temp_dict_file2", std::string());
    m_temp_segy_file2 = r->value_get("m_temp_segy_file2", std::string());
    m_temp_maxz2 = recordNumber(r, "m_temp_maxz2", 0.0);
    m_temp_dz2 = recordNumber(r, "m_temp_dz2", 10.0);
}

// Writes the SEGY import settings back under the keys that read_defaults reads. open_both_segy
// calls it after both volumes proved usable, so settings that failed to load are not stored.
void VelocityComparisonWidget::save_defaults()
{
    auto& app = VelmoraAppData::instance();
    std::lock_guard<std::recursive_mutex> lock(app.mutex());
    const auto defaults = app.defaults_get();
    if (!defaults) return;
    const auto r = defaults->tree_get(kRecord);
    r->value_set("m_temp_dict_file1", m_temp_dict_file1);
    r->value_set("m_temp_segy_file1", m_temp_segy_file1);
    // "%f" writes six decimals. The smallest sample interval the import dialog accepts, 0.000001,
    // is just large enough to survive this; anything smaller would come back as zero.
    r->value_set("m_temp_maxz1", format_c("%f", m_temp_maxz1));
    r->value_set("m_temp_dz1", format_c("%f", m_temp_dz1));
    r->value_set("m_temp_dict_file2", m_temp_dict_file2);
    r->value_set("m_temp_segy_file2", m_temp_segy_file2);
    r->value_set("m_temp_maxz2", format_c("%f", m_temp_maxz2));
    r->value_set("m_temp_dz2", format_c("%f", m_temp_dz2));
    // Called with the lock still held. The mutex is recursive, so taking it again on this thread
    // does not deadlock.
    saveDefaults(this);
}

// ---- panels -------------------------------------------------------------------------

void VelocityComparisonWidget::open_map_tab_v() { open_panel(true, "Map", false); }
void VelocityComparisonWidget::open_map_tab_h() { open_panel(false, "Map", false); }
void VelocityComparisonWidget::open_map_window_v() { open_panel(true, "Map", true); }
void VelocityComparisonWidget::open_map_window_h() { open_panel(false, "Map", true); }
void VelocityComparisonWidget::open_profile_tab_h() { open_panel(false, "Profile", false); }
void VelocityComparisonWidget::open_profile_window_h() { open_panel(false, "Profile", true); }
void VelocityComparisonWidget::open_vertical_tab() { open_panel(false, "Vertical", false); }
void VelocityComparisonWidget::open_vertical_window() { open_panel(false, "Vertical", true); }

// Creates a panel of the given kind as a tab or as a window of its own. The kind also becomes the
// title and is compared with m_kind of existing panels, so it must equal what the panel class
// stores there. sideBySide has no effect on a vertical panel.
void VelocityComparisonWidget::open_panel(bool sideBySide, const std::string& kind, bool inWindow)
{
    // Collects the numbers taken by panels of this kind, first in the tabs and then in separate
    // windows, so that a tab and a window do not share a title.
    std::set<int> used;
    for (int t = 0; t < m_tabs->count(); ++t)
        if (auto* panel = dynamic_cast<VCW_ChildWidget*>(m_tabs->widget(t)))
            if (panel->m_kind == kind) used.insert(panel->m_number);
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<QMainWindow*>(top))
            if (auto* panel = dynamic_cast<VCW_ChildWidget*>(window->centralWidget()))
                if (panel->m_kind == kind) used.insert(panel->m_number);
    // Takes the lowest free number, so gaps are reused: with Map #1 and Map #3 open the next is
    // Map #2. Kinds are counted independently.
    int number = 1;
    while (used.count(number)) ++number;

    VCW_ChildWidget* panel = nullptr;
    if (kind == "Vertical")
        panel = new VCW_VerticalProfileWidget(number, m_data);
    else if (kind == "Profile")
        panel = new VCW_ProfileWidget(sideBySide, number, m_data);
    else
        panel = new VCW_MapWidget(sideBySide, number, m_data);
    const QString title = QString::fromStdString(kind) + QStringLiteral(" #") + QString::number(number);
    if (!inWindow) {
        // addTab returns the index of the new tab, which brings the new panel to the front.
        m_tabs->setCurrentIndex(m_tabs->addTab(panel, title));
        return;
    }
    panel->setMinimumSize(600, 600);
    auto* window = new QMainWindow(nullptr);
    // With this attribute off, closing hides the window instead of destroying it. A hidden window
    // is still among the top-level widgets scanned above, so its panel keeps its number.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // The window is created without a parent and so does not inherit the style sheet of this
    // splitter; it has to be set again.
    window->setStyleSheet(kSplitterStyle);
    window->setCentralWidget(panel);
    window->setWindowTitle(title);
    Tools_Qt::showOver(window, this);
}

// ---- help ---------------------------------------------------------------------------

void VelocityComparisonWidget::help_dialog(const QString& title, const QString& html)
{
    auto* browser = new QTextBrowser;
    Tools_Qt::adjustFontSize(browser, 1, false);
    browser->setMinimumSize(600, 600);
    browser->setHtml(html);
    // The dialog lives on the stack and exec blocks, so the call returns to the caller after the
    // user has closed the page.
    WidgetDialog dialog(this, title, browser);
    dialog.exec();
}

void VelocityComparisonWidget::help()
{
    help_dialog(QStringLiteral("Application help"), help_segy_comparison_page());
}

void VelocityComparisonWidget::pro_help()
{
    help_dialog(QStringLiteral("Imported vertical profiles"), help_vertical_profiles_page());
}

// ---- profiles, shots and stations ------------------------------------------------------

void VelocityComparisonWidget::pro_load()
{
    const QString path = Tools_Path::getOpenFileName(this, QStringLiteral("Vertical profile file name"), QString());
    // An empty or very short path, as after a cancelled selection, leaves the loaded profiles as
    // they are.
    if (path.size() <= 2) return;
    m_data->load_profiles(VelmoraAppData::root_path_of(path.toStdString()));
}

// The list is emptied directly in the shared data, which notifies nobody, so pro_changed has to be
// emitted by hand for the panels to drop their profiles.
void VelocityComparisonWidget::pro_clear()
{
    m_data->m_profiles.clear();
    Q_EMIT m_data->pro_changed();
}

void VelocityComparisonWidget::open_shot_csv() { open_csv(true); }

void VelocityComparisonWidget::open_station_csv() { open_csv(false); }

// Imports shot or station positions for the basemap. Cancelling keeps the earlier table, but a
// file that was chosen and rejected removes it, so the status label and the drawn positions agree.
// Each outcome after a choice redraws the basemap.
void VelocityComparisonWidget::open_csv(bool shots)
{
    ColorLabel* status = shots ? m_labelShots : m_labelStations;
    // A reference to the shared pointer itself, so that the resets and the assignment below change
    // m_data and not a local copy.
    std::shared_ptr<Table>& member = shots ? m_data->m_shots : m_data->m_stations;
    const QString path = Tools_Path::getOpenFileName(this, QStringLiteral("Select CSV file"), QStringLiteral("csv"));
    if (path.size() <= 1) return;
    std::vector<std::string> lines;
    // A failed read is turned into an empty list, which sends it through the same rejection as a
    // file that is too short.
    if (!VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(path.toStdString()), lines, false))
        lines.clear();
    // A heading and one row need two lines, so anything shorter cannot hold a position.
    if (lines.size() < 2) {
        member.reset();
        label_setText_red(status, QStringLiteral("Invalid file"));
        reload_basemap();
        return;
    }
    auto table = std::make_shared<Table>(shots ? "Shot" : "Station", lines, false, false);
    // Gives the two position columns their exact spelling, so that a heading such as "EASTING" is
    // accepted and the lookups below can use one name.
    for (const char* wanted : {"Easting", "Northing"}) {
        for (const auto& name : table->column_names())
            if (string_equal_nocase(name, wanted)) {
                // The loop must end after a rename, because the list of names being walked has
                // just been changed.
                if (name != wanted) table->column_rename(name, wanted);
                break;
            }
    }
    if (table->column_index("Easting", -1) < 0 || table->column_index("Northing", -1) < 0) {
        member.reset();
        label_setText_red(status, QStringLiteral("Must have Easting and Northing"));
    } else if (table->row_count() < 2) {
        // At least two rows are required. A file with a heading and a single position passes the
        // line count above and is rejected here.
        member.reset();
        label_setText_red(status, QStringLiteral("No valid rows"));
    } else {
        member = table;
        label_setText_blue(status, QString::number(table->row_count()) +
                                       (shots ? QStringLiteral(" Shots") : QStringLiteral(" Stations")));
    }
    reload_basemap();
}

// ---- volumes --------------------------------------------------------------------------

void VelocityComparisonWidget::clear_source_labels()
{
    // Entries without a label are skipped; SEGY mode fills just six.
    for (auto* label : m_labels)
        if (label) label->setText(QString());
    // In SEGY mode these two labels carry the result of the CSV imports, which do not depend on
    // the volumes, so they are left alone.
    if (!m_segy_mode) {
        m_labelShots->setText(QString());
        m_labelStations->setText(QString());
    }
}

// Stores the first volume and rebuilds what depends on it. The converted second volume is derived
// from both, so it is dropped first and remade when a second volume exists. The loaders reset both
// volumes beforehand, so in their sequence the conversion happens once, in set_volume2.
void VelocityComparisonWidget::set_volume1(const std::shared_ptr<CompressedVolume>& volume)
{
    m_data->m_volume1 = volume;
    m_data->m_volume2_converted.reset();
    if (m_data->m_volume2) m_data->m_volume2_converted = m_data->m_volume2->conversion(volume);
    // In model mode the labels are filled by open_both_models, and the header lists exist in SEGY
    // mode alone.
    if (!m_segy_mode || !volume) return;
    // Shows the name after the last slash: "lines/a/run1.sgy" gives "run1.sgy", and a name without
    // a slash is shown whole.
    const auto slash = volume->m_name.find_last_of('/');
    label_setText_blue(m_labels[0], QString::fromStdString(slash == std::string::npos
                                                               ? volume->m_name
                                                               : volume->m_name.substr(slash + 1)));
    label_setText_blue(m_labels[1], QString());
    label_setText_blue(m_labels[2], number6(volume->m_first) + QStringLiteral(", DZ = ") + number6(volume->m_interval));
    m_lists[0]->clear();
    for (const auto& line : volume->m_grid_lines) m_lists[0]->addItem(QString::fromStdString(line));
    m_lists[1]->clear();
    for (const auto& line : volume->m_text_header) m_lists[1]->addItem(QString::fromStdString(line));
}

// Counterpart of set_volume1 for labels 3 to 5 and lists 2 and 3. The conversion is made against
// the first volume, so the loaders call set_volume1 before this.
void VelocityComparisonWidget::set_volume2(const std::shared_ptr<CompressedVolume>& volume)
{
    m_data->m_volume2 = volume;
    m_data->m_volume2_converted = volume ? volume->conversion(m_data->m_volume1) : nullptr;
    if (!m_segy_mode || !volume) return;
    const auto slash = volume->m_name.find_last_of('/');
    label_setText_blue(m_labels[3], QString::fromStdString(slash == std::string::npos
                                                               ? volume->m_name
                                                               : volume->m_name.substr(slash + 1)));
    label_setText_blue(m_labels[4], QString());
    label_setText_blue(m_labels[5], number6(volume->m_first) + QStringLiteral(", DZ = ") + number6(volume->m_interval));
    m_lists[2]->clear();
    for (const auto& line : volume->m_grid_lines) m_lists[2]->addItem(QString::fromStdString(line));
    m_lists[3]->clear();
    for (const auto& line : volume->m_text_header) m_lists[3]->addItem(QString::fromStdString(line));
}

// Number of vertical samples needed to reach from top down through depth. With top 500, depth 1000
// and spacing 10 the quotient is 100 and the result 102: one for the sample at the top and one
// more so that the last interval reaches past the requested depth.
int32_t VelocityComparisonWidget::sample_count(double top, double depth, double spacing)
{
    const double n = (top - (top - depth)) / spacing;
    // Tested before the cast, since converting a NaN or an out-of-range double to an integer is
    // undefined. A spacing of zero lands here and gives the minimum of 2. The dialog's extremes,
    // 20000 over 2, give 10002 and stay far below the limit.
    if (!std::isfinite(n) || n < 0.0 || n > 1.0e7) return 2;
    return static_cast<int32_t>(std::trunc(n)) + 2;
}

// Asks for both files, then loads them in order. Cancelling leaves the present volumes untouched;
// accepting discards them before reading starts. The new pair is published after both have loaded,
// so the panels are not told of half a pair.
void VelocityComparisonWidget::open_both_segy()
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* dictionary = new PushButtonSegyDictionary;
    panel->addWidget(dictionary, 0);
    auto* browser = new QTextBrowser;
    browser->setHtml(help_segy_comparison_page());
    panel->addWidget(browser, 10);
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0);
    struct FileRows {
        FileSelectorWidget_Grid* segy;
        FileSelectorWidget_Grid* map;
        QLineEdit* first;
        QLineEdit* interval;
    };
    // Lays out one file's block of six rows: title, SEGY file, header map, first elevation,
    // interval and a spacer. That is why the second block starts at row 6.
    const auto fileRows = [grid](int row, const QString& title, const std::string& segy, const std::string& map,
                                       double first, double interval) {
        grid->addLabel(title, row, 0);
        FileRows r{};
        r.segy = new FileSelectorWidget_Grid(grid, row + 1, QStringLiteral("SEGY file"), true);
        r.segy->m_filter = QStringLiteral("SEGY (*.segy, *.sgy);; All files (*.*)");
        r.segy->m_lePath->setText(QString::fromStdString(segy));
        r.map = new FileSelectorWidget_Grid(grid, row + 2, QStringLiteral("Header map"), true);
        r.map->m_filter = QStringLiteral("SEGY dictionary files (*.segy_csv);; All files (*.*)");
        r.map->m_lePath->setText(QString::fromStdString(map));
        r.first = grid->addLabeledLineEdit(QStringLiteral("First sample elevation (ft/m)"), number6(first), row + 3);
        r.interval = grid->addLabeledLineEdit(QStringLiteral("Sample interval (ft/m)"), number6(interval), row + 4);
        grid->addLabel(QStringLiteral(" "), row + 5, 0);
        // As children of the grid the selectors are destroyed together with it.
        r.segy->setParent(grid);
        r.map->setParent(grid);
        return r;
    };
    const FileRows one = fileRows(0, QStringLiteral("SEGY File #1 options"), m_temp_segy_file1, m_temp_dict_file1,
                                  m_temp_maxz1, m_temp_dz1);
    const FileRows two = fileRows(6, QStringLiteral("SEGY File #2 options"), m_temp_segy_file2, m_temp_dict_file2,
                                  m_temp_maxz2, m_temp_dz2);
    // The range checks are attached before the dialog runs, so that accepting it is subject to
    // them. The interval must be above zero because it is the step between samples.
    for (const FileRows& r : {one, two}) {
        checkNumberOnAccept(r.first, QStringLiteral("First sample elevation (ft/m)"), -1000000.0, 1000000.0);
        checkNumberOnAccept(r.interval, QStringLiteral("Sample interval (ft/m)"), 0.000001, 1000000.0);
    }
    WidgetDialog dialog(this, QStringLiteral("SEGY import"), panel);
    dialog.exec();
    if (!dialog.m_accepted) return;

    m_data->m_volume1.reset();
    m_data->m_volume2.reset();
    m_data->m_volume2_converted.reset();
    m_temp_maxz1 = acceptedNumber(one.first);
    m_temp_dz1 = acceptedNumber(one.interval);
    m_temp_dict_file1 = one.map->text().toStdString();
    m_temp_segy_file1 = one.segy->text().toStdString();
    auto volume1 =
        std::make_shared<CompressedVolume>(VelmoraAppData::root_path_of(m_temp_segy_file1),
                                           VelmoraAppData::root_path_of(m_temp_dict_file1), m_temp_maxz1, m_temp_dz1);
    // A first file that cannot be used ends the import before the second, possibly large, file is
    // read.
    if (!volumeUsable(volume1)) return;
    m_temp_maxz2 = acceptedNumber(two.first);
    m_temp_dz2 = acceptedNumber(two.interval);
    m_temp_dict_file2 = two.map->text().toStdString();
    m_temp_segy_file2 = two.segy->text().toStdString();
    auto volume2 =
        std::make_shared<CompressedVolume>(VelmoraAppData::root_path_of(m_temp_segy_file2),
                                           VelmoraAppData::root_path_of(m_temp_dict_file2), m_temp_maxz2, m_temp_dz2);
    if (!volumeUsable(volume2)) return;
    save_defaults();
    set_volume1(volume1);
    set_volume2(volume2);
    reload_basemap();
    // Emitted last, when both volumes, the converted one and the basemap are in place, because
    // listeners connected directly run inside this call.
    Q_EMIT m_data->changed();
}

void VelocityComparisonWidget::open_both_models()
{
    clear_source_labels();
    m_model1.reset();
    m_vns1.reset();
    m_aans1.reset();
    m_model2.reset();
    m_vns2.reset();
    m_aans2.reset();
    m_data->m_volume1.reset();
    m_data->m_volume2.reset();
    m_data->m_volume2_converted.reset();

    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0);
    QLineEdit* editSpacing = grid->addLabeledLineEdit(QStringLiteral("Vertical node spacing (ft/m)"), "10", 0);
    QLineEdit* editDepth = grid->addLabeledLineEdit(QStringLiteral("Model depth (ft/m)"), "1000", 1);
    panel->addSpacing(20);
    auto* first = new ModelGeometry_ColumnWidget(QStringLiteral("First model"), false);
    panel->addWidget(first, 0);
    panel->addSpacing(20);
    auto* second = new ModelGeometry_ColumnWidget(QStringLiteral("Second model"), false);
    panel->addWidget(second, 0);
    panel->addStretch(10);
    // With these limits the depth is at least 10 and the spacing at least 2, so sample_count
    // divides by a positive number.
    checkNumberOnAccept(editSpacing, QStringLiteral("Vertical node spacing (ft/m)"), 2.0, 500.0);
    checkNumberOnAccept(editDepth, QStringLiteral("Model depth (ft/m)"), 10.0, 20000.0);
    WidgetDialog dialog(this, QStringLiteral("Model selection"), panel);
    dialog.exec();
    if (!dialog.m_accepted) return;

    struct Choice {
        std::string root, project, model;
        RootPath merge;
        bool vns = true;
    };
    // Everything the user chose is copied out and checked for both models before any table is
    // read, so an error in the second choice costs no loading time.
    Choice c[2];
    ModelGeometry_ColumnWidget* selectors[2] = {first, second};
    for (int k = 0; k < 2; ++k) {
        c[k].root = selectors[k]->m_listPath->currentText().toStdString();
        c[k].project = selectors[k]->m_listProject->currentText().toStdString();
        c[k].model = selectors[k]->m_listModel->currentText().toStdString();
        c[k].vns = selectors[k]->isVNS();
        // A refused project name is reported once there and gives no path.
        c[k].merge = VelmoraAppData::merge_path_get(VelmoraAppData::data_root(c[k].root), c[k].project);
        if (!c[k].merge.valid() || !VelmoraFileSystem::instance().dir_exists(c[k].merge))
            return;
    }
    // The model name becomes part of a folder path in the open step below, so it has to pass the
    // name check first. The name goes through name_printable for the report.
    for (const auto& choice : c)
        if (!path_name_valid(choice.model)) {
            VELMORA_REPORT("Bad model name: " + name_printable(choice.model));
            return;
        }
    const double spacing = acceptedNumber(editSpacing);
    const double depth = acceptedNumber(editDepth);

    // Qt stacks override cursors, so each exit from here on must restore exactly once. A new
    // return without it would leave the wait cursor showing.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_shots1 = TableFileManager::read_table(c[0].merge.child("ShotTable"), "Shot");
    m_stations1 = TableFileManager::read_table(c[0].merge.child("StationTable"), "Station");
    // The basemap shows the first model's shots and stations; those of the second are used just to
    // open its model.
    m_data->m_shots = m_shots1;
    m_data->m_stations = m_stations1;
    trace("open_both_models() read geom 1");
    m_shots2 = TableFileManager::read_table(c[1].merge.child("ShotTable"), "Shot");
    m_stations2 = TableFileManager::read_table(c[1].merge.child("StationTable"), "Station");
    trace("open_both_models() read geom 2");

    // Model k owns four labels from k * 4, so the second model's name goes to label 7. The type,
    // at offset 2, is set by the open step.
    const auto fill = [this](int k, const Choice& choice) {
        label_setText_blue(m_labels[k * 4 + 0], QString::fromStdString(choice.root));
        label_setText_blue(m_labels[k * 4 + 1], QString::fromStdString(choice.project));
        label_setText_blue(m_labels[k * 4 + 3], QString::fromStdString(choice.model));
    };
    fill(0, c[0]);
    fill(1, c[1]);

    std::string names[2];
    // Opens one model of either type. The object is stored twice, under its own type for
    // resampling and as m_model1 or m_model2 for the common test afterwards. Leaving early keeps
    // the latter null, which is how failure is reported.
    const auto open = [&](int k, const std::shared_ptr<Table>& shots, const std::shared_ptr<Table>& stations) {
        const Choice& choice = c[k];
        const RootPath modelFolder = choice.merge.child(choice.vns ? "VNS" : "AANS", choice.model);
        label_setText_blue(m_labels[k * 4 + 2], choice.vns ? QStringLiteral("VNS") : QStringLiteral("AANS"));
        // Builds the display name from project, type and model, for example "North - VNS - run3".
        names[k] = choice.project + " - " + (choice.vns ? "VNS - " : "AANS - ") + choice.model;
        // A folder without a description holds no model.
        if (!VelmoraFileSystem::instance().file_exists(modelFolder.child(Hdr::DescriptionFile))) return;
        if (choice.vns) {
            auto model = std::make_shared<TomoVNS>(modelFolder, shots, stations);
            (k == 0 ? m_vns1 : m_vns2) = model;
            (k == 0 ? m_model1 : m_model2) = model;
        } else {
            auto model = std::make_shared<AANS_Model>(modelFolder, shots, stations);
            (k == 0 ? m_aans1 : m_aans2) = model;
            (k == 0 ? m_model1 : m_model2) = model;
        }
    };
    open(0, m_shots1, m_stations1);
    trace("open_both_models() read model 1");
    open(1, m_shots2, m_stations2);
    trace("open_both_models() read model 2");
    // Drops both models even if just one failed, since a comparison needs the pair. It also
    // restores the cursor, so it must run before the message box, which would otherwise appear
    // under the wait cursor.
    const auto fail = [this]() {
        m_model1.reset();
        m_vns1.reset();
        m_aans1.reset();
        m_model2.reset();
        m_vns2.reset();
        m_aans2.reset();
        clear_source_labels();
        QApplication::restoreOverrideCursor();
    };
    if (!m_model1 || !m_model2) {
        fail();
        AskUser::instance().critical(this, QStringLiteral("Model import failed"),
                                     QStringLiteral("Failed to import one of the models"));
        return;
    }
    label_setText_blue(m_labelShots, QString::fromStdString(int_to_text_grouped(m_shots1 ? m_shots1->row_count() : 0)));
    label_setText_blue(m_labelStations,
                       QString::fromStdString(int_to_text_grouped(m_stations1 ? m_stations1->row_count() : 0)));

    // Merges the elevations of the first model's shots and stations; the highest becomes the top
    // of the vertical axis.
    auto elevations = std::make_shared<Bounds>();
    Table::column_update_bounds(m_shots1, elevations, "Elevation");
    Table::column_update_bounds(m_stations1, elevations, "Elevation");
    if (!elevations->valid || !std::isfinite(elevations->max)) {
        // Without an elevation the vertical axis has no top.
        QApplication::restoreOverrideCursor();
        clear_source_labels();
        return;
    }
    const double top = elevations->max;
    editDepth->setText(number6(depth));
    editSpacing->setText(number6(spacing));
    // Both volumes are resampled with the same top, spacing and count, so sample i lies at the
    // same elevation in each.
    const int32_t samples = sample_count(top, depth, spacing);
    const auto resample = [&](int k) -> std::shared_ptr<CompressedVolume> {
        // One of the two typed pointers is set per model, and its presence decides which
        // CompressedVolume constructor is used.
        if (k == 0 ? bool(m_vns1) : bool(m_vns2))
            return std::make_shared<CompressedVolume>(k == 0 ? m_vns1 : m_vns2, top, spacing, samples);
        return std::make_shared<CompressedVolume>(k == 0 ? m_aans1 : m_aans2, top, spacing, samples);
    };
    auto volume1 = resample(0);
    trace("open_both_models() cv1");
    auto volume2 = resample(1);
    trace("open_both_models() cv2");
    if (!volumeUsable(volume1) || !volumeUsable(volume2)) {
        QApplication::restoreOverrideCursor();
        clear_source_labels();
        return;
    }
    // The names are set before the volumes go into the shared data, so that panels reading them
    // there find them filled.
    volume1->m_name = names[0];
    volume2->m_name = names[1];
    set_volume1(volume1);
    trace("open_both_models() handle_cv1");
    set_volume2(volume2);
    trace("open_both_models() handle_cv2");
    reload_basemap();
    trace("open_both_models() reload_basemap");
    QApplication::restoreOverrideCursor();
    Q_EMIT m_data->changed();
}

// ---- basemap --------------------------------------------------------------------------

void VelocityComparisonWidget::reload_basemap()
{
    // Also the slot of the combo box and check boxes, which is why it has to tolerate calls during
    // construction.
    if (m_busy || !m_basemap) return;
    load_basemap(m_basemap);
}

void VelocityComparisonWidget::load_basemap(Painter_CompositeWidget* plot)
{
    if (!plot) return;
    plot->clearPlot();
    std::shared_ptr<CompressedVolume> volume;
    switch (m_comboGrid->currentIndex()) {
    case 1: volume = m_data->m_volume2; break;
    case 2: volume = m_data->m_volume2_converted; break;
    // Index 0 and the -1 of an empty selection both show the first volume.
    default: volume = m_data->m_volume1; break;
    }
    // The converted volume is missing until both volumes are loaded, so this choice can be empty;
    // the plot then stays cleared.
    if (!volume || !volume->m_grid) {
        trace("load_basemap nullptr");
        plot->mooz();
        return;
    }
    auto grid = std::make_shared<PR_Grid3D>(volume->m_grid);
    grid->m_showValues = true;
    grid->m_valuesName = "Elevation";
    grid->m_useMask = true;
    grid->m_maskName = "Valid";
    plot->setColorBarTitle(QStringLiteral("Elevation"));
    plot->addRenderable(grid, 1000);
    if (m_checkShots->isChecked() && m_data->m_shots)
        plot->addRenderable(std::make_shared<PR_Table>(m_data->m_shots), 1000);
    if (m_checkStations->isChecked() && m_data->m_stations)
        plot->addRenderable(std::make_shared<PR_Table>(m_data->m_stations), 1000);
    // A second drawing of the same grid, without lines, kept as an overlay to carry the cursor.
    // Moving the mouse then changes this object and refreshes, without rebuilding the plot.
    m_cursorOverlay = std::make_shared<PR_Grid3D>(volume->m_grid);
    m_cursorOverlay->m_gridLines = false;
    plot->addOverlay(m_cursorOverlay, 1000);
    plot->setScaleMethod_0();
    plot->mooz();
    plot->addUIH(m_clickUIH);
    plot->addUIH(m_moveUIH);
}

// ---- mouse ----------------------------------------------------------------------------

void VelocityComparisonWidget::handleMap_MouseClick(UIH*) { m_data->setClickXY(m_clickUIH->WorldX, m_clickUIH->WorldY); }

void VelocityComparisonWidget::handleMap_MouseMove(UIH*) { m_data->setMoveXY(m_moveUIH->WorldX, m_moveUIH->WorldY); }

void VelocityComparisonWidget::handle_mouse_move()
{
    // No overlay exists until a volume has been drawn, so the cursor step is skipped before that,
    // while the location label is still updated.
    if (m_cursorOverlay && m_cursorOverlay->m_grid) {
        m_cursorOverlay->m_showCursor = true;
        m_cursorOverlay->m_cursorX = m_data->m_move_x;
        m_cursorOverlay->m_cursorY = m_data->m_move_y;
        m_basemap->refresh();
    }
    // Inline and crossline come from the shared data, so the label and the cursor describe the
    // same stored move.
    label_setText_blue(m_labelLocation, QStringLiteral("Inline = ") + QString::number(m_data->m_move_inline) +
                                            QStringLiteral("   Crossline = ") +
                                            QString::number(m_data->m_move_crossline));
}

void VelocityComparisonWidget::handle_mouse_click() {}

// ---- tools ----------------------------------------------------------------------------

void VelocityComparisonWidget::open_segy_dictionary()
{
    Tools_Qt::launchTool("LCSegyMapEditor", std::make_shared<DataStore>());
}

void VelocityComparisonWidget::test_welllog_import()
{
    const RootPath base = VelmoraAppData::instance().velmoraPath().path().child("WellLogTest");
    for (const char* set : {"set1", "set2"}) {
        const RootPath setFolder = base.child(set);
        const RootPath positions = setFolder.child("positions.csv");
        const RootPath locations = setFolder.child("locations.csv");
        // A set without its folder or its positions file is skipped, and the loop goes on with the
        // next one.
        if (!VelmoraFileSystem::instance().dir_exists(setFolder) || !VelmoraFileSystem::instance().file_exists(positions))
            continue;
        // The first output that cannot be written ends the test, told once.
        if (!userSaveLanded(this, locations, WellLogCollection::import_test(setFolder, positions, locations)))
            return;
    }
}

}  // namespace Tarnwick
