/*
 * Lays out a control panel beside two groups of tabs and keeps one shared data object that the map
 * displays draw from. An import runs from the dialog in import_segy to import_volume, which
 * replaces the volume, signals the displays and refreshes the description. New maps are numbered
 * in add_map and placed where choose_display_place says. Maps receive the shared object when they
 * are built, so they follow later imports wherever they were opened.
 */
#include "qt/Volume/volumeeditorwidget.h"

#include "data/Seismic/sparsevolume.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/htmlpage.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/helpbutton.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Volume/vew_mapwidget.h"
#include "qt/Volume/vew_shareddata.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace Tarnwick {

namespace {
const char* kSplitterStyle = "QSplitter::handle{background: teal;}";
}

VolumeEditorWidget::VolumeEditorWidget() : QSplitter(Qt::Horizontal, nullptr), m_shared(std::make_shared<VEW_SharedData>())
{
    setObjectName("VolumeEditorWidget");
    setStyleSheet(kSplitterStyle);
    // The panel builds the first map, which connects to m_shared at once; the initializer list has
    // already created it.
    addWidget(build_control_panel());
    m_centerTabs = new QTabWidget;
    m_rightTabs = new QTabWidget;
    addWidget(m_centerTabs);
    addWidget(m_rightTabs);
    // Extra width goes to the two tab groups in equal parts, and the control panel gets no share
    // of it.
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);
    setStretchFactor(2, 10);
}

VolumeEditorWidget::~VolumeEditorWidget() = default;

QWidget* VolumeEditorWidget::build_control_panel()
{
    auto* column = new QSplitter(Qt::Vertical);
    auto* box = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* description = box->addGridLayoutGroupBox("Volume description", 0, 3, 3);
    auto* buttons = new BoxLayoutWidget(new QHBoxLayout, 0, 0);
    buttons->addPushButton("Import SEGY", 0, this, SLOT(import_segy()));
    buttons->addPushButton("Export SEGY", 0, this, SLOT(export_segy()));
    buttons->addPushButton("Save project", 0, this, SLOT(save_project()));
    buttons->addPushButton("Open project", 0, this, SLOT(open_project()));
    buttons->addStretch(10);
    description->addWidget(buttons, 0, 1);
    m_lblMaximumZ = description->addLabeledValue("Maximum Z", "", 1);
    m_lblGridCounts = description->addLabeledValue("Grid counts", "", 2);
    m_lblGridSpacing = description->addLabeledValue("Grid spacing", "", 3);
    m_lblMemory = description->addLabeledValue("Memory", "", 4);
    box->addSpacing(20);
    auto* displays = box->addHBoxLayoutWidget(0, 3, 3);
    displays->addPushButton("Open new basemap display", 0, this, SLOT(add_map()));
    displays->addPushButton("Open new profile display", 0, this, SLOT(add_profile()));
    displays->addStretch(10);
    box->addStretch(10);
    column->addWidget(box);
    m_firstMap = new VEW_MapWidget(m_mapNumber, m_shared);
    column->addWidget(m_firstMap);
    return column;
}

int VolumeEditorWidget::choose_display_place(QWidget* parent)
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    QRadioButton* center = panel->addRadioButton("Open display in center tab");
    QRadioButton* right = panel->addRadioButton("Open display in right tab");
    QRadioButton* alone = panel->addRadioButton("Open display in stand alone window");
    // Accepting the dialog unchanged therefore gives 1.
    center->setChecked(true);
    panel->addStretch(10);
    // A title of its own, not only the program's name.
    WidgetDialog dialog(parent, "Open display", panel, true);
    dialog.exec();
    if (!dialog.m_accepted) return 0;
    if (center->isChecked()) return 1;
    if (right->isChecked()) return 2;
    return alone->isChecked() ? 3 : 0;
}

void VolumeEditorWidget::add_map()
{
    const int place = choose_display_place(this);
    if (place == 0) return;
    const QString title = "Map #" + QString::number(m_mapNumber);
    auto* map = new VEW_MapWidget(m_mapNumber, m_shared);
    // The number moves on only after a place was accepted, so a cancelled dialog leaves no gap in
    // the titles.
    ++m_mapNumber;
    if (place == 1) {
        m_centerTabs->addTab(map, title);
    } else if (place == 2) {
        m_rightTabs->addTab(map, title);
    } else {
        // The window has no parent, so nothing else would free it: WA_DeleteOnClose deletes it on
        // closing, together with the map it owns as central widget. Having no parent, it also does
        // not inherit the editor's style sheet and is given the style itself.
        auto* window = new TopWindow;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setStyleSheet(kSplitterStyle);
        map->setMinimumSize(600, 600);
        window->setCentralWidget(map);
        window->setWindowTitle(title);
        Tools_Qt::showOver(window, this);
    }
}

void VolumeEditorWidget::add_profile() { choose_display_place(this); }

void VolumeEditorWidget::reload_description()
{
    const auto& v = m_shared->m_volume;
    if (!v) {
        for (ColorLabel* l : {m_lblMaximumZ, m_lblGridCounts, m_lblGridSpacing, m_lblMemory}) l->clear();
        return;
    }
    // A volume may come without a grid; its horizontal spacings are then shown as 0.000.
    const double inlineSpacing = v->m_grid ? v->m_grid->binSizeInline() : 0.0;
    const double crosslineSpacing = v->m_grid ? v->m_grid->binSizeCrossline() : 0.0;
    label_setText_blue(m_lblGridCounts, QString::asprintf("%d inlines, %d crosslines, %d vertical", v->m_n1, v->m_n2,
                                                          v->m_samples));
    label_setText_blue(m_lblGridSpacing, QString::asprintf("%0.3f inline, %0.3f crossline, %0.3f vertical",
                                                           inlineSpacing, crosslineSpacing, v->m_interval));
    // Samples run downward from m_first, so the first coordinate is the highest one. Six
    // significant digits are shown: 3000 stays "3000", but 1234567 becomes "1.23457e+06".
    label_setText_blue(m_lblMaximumZ, QString::number(v->m_first, 'g', 6));
    label_setText_blue(m_lblMemory, QString::fromStdString(int_to_text_grouped(v->memory_size())));
}

void VolumeEditorWidget::import_volume(const RootPath& segyPath, const RootPath& mapPath, double first, double interval)
{
    // The new volume is built before the pointer changes, so the old one is still held during the
    // read, and it stays in place if the constructor throws.
    m_shared->m_volume = std::make_shared<SparseVolume>(segyPath, mapPath, first, interval);
    // A new volume of the same sample count would otherwise keep the old labels.
    m_shared->m_sampleLabels.clear();
    // The labels have to be cleared before this, because each map asks for them in its slot. The
    // slots run directly, so the maps are up to date when the description is written.
    Q_EMIT m_shared->changed();
    reload_description();
}

void VolumeEditorWidget::import_segy()
{
    auto* body = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* help = new QTextBrowser;
    help->setHtml(help_segy_headers_page());
    body->addWidget(help, 10);
    body->addWidget(new PushButtonSegyDictionary, 0);
    auto* g = body->addGridLayoutWidget(0, 3, 3);
    // The selectors are local objects whose text is read after the dialog closes, so they must
    // stay in this scope.
    FileSelectorWidget_Grid segyFile(g, 0, "SEGY file", true);
    FileSelectorWidget_Grid mapFile(g, 1, "Header map", true);
    QLineEdit* first = g->addLabeledLineEdit("First sample coord (elevation, for example)", "3000", 2);
    QLineEdit* interval = g->addLabeledLineEdit("Sample interval", "10", 3);
    body->addStretch(10);
    checkNumberOnAccept(first, QStringLiteral("First sample coord (elevation, for example)"), -1000000, 1000000);
    // The lower limit keeps the interval above zero; with zero, all samples would share one
    // coordinate and one label.
    checkNumberOnAccept(interval, QStringLiteral("Sample interval"), 0.000001, 1000000);
    WidgetDialog dialog(this, "SEGY import", body, true);
    dialog.exec();
    // Cancelling returns before anything shared is touched, so the current volume and its displays
    // remain.
    if (!dialog.m_accepted) return;
    const double z0 = acceptedNumber(first);
    const double dz = acceptedNumber(interval);
    import_volume(VelmoraAppData::root_path_of(segyFile.text().toStdString()),
                  VelmoraAppData::root_path_of(mapFile.text().toStdString()), z0, dz);
}

void VolumeEditorWidget::export_segy() {}
void VolumeEditorWidget::save_project() {}
void VolumeEditorWidget::open_project() {}

}  // namespace Tarnwick
