#include "qt/Refraction/picktimevsoffsetwidget.h"

#include "data/Job/Import/pvo_job.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/polygon.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_array2d.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/polygonpickerlimitwidget.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Tarnwick {

namespace {
const char* kSource = "qt/Refraction/picktimevsoffsetwidget";
}  // namespace

// ---- binning file ------------------------------------------------------------------------------

bool PVO_Binning::read(const std::string& path)
{
    *this = PVO_Binning();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (!fs.file_exists(path)) return false;
    std::shared_ptr<Buffer> b = fs.buffer_read_file(path);
    if (!b || b->remaining() < 8) return false;
    if (b->getInt32() != PVO_Job::kMagic || b->getInt32() != PVO_Job::kVersion) return false;
    bool ok = false;
    auto r = std::make_shared<DataStore>(b, true, &ok);
    if (!ok) return false;
    counts = std::make_shared<Array_Double_2D>(b);
    fold = std::make_shared<Array_Double_2D>(b);
    grid = std::make_shared<ModelGrid>(b);
    polygon = std::make_shared<Polygon>(b);
    b->getPointVector(velocity);
    b->getPointVector(modelCurve);
    record = r;
    pick = r->value_get("Pick", "Error");
    offsetBin = std::clamp(r->value_get_double("OffsetBin", 25.0), 1.0, 2000.0);
    timeBin = std::clamp(r->value_get_double("TimeBin", 5.0), 1.0, 2000.0);
    if (!std::isfinite(offsetBin)) offsetBin = 25.0;
    if (!std::isfinite(timeBin)) timeBin = 5.0;
    polygonUsed = r->value_get_bool("PolygonUsed", false);
    return true;
}

std::string pvo_linear_event_text(double x1, double y1, double x2, double y2)
{
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    if (!(dx >= 100.0) || !(dy >= 5.0)) return {};
    const double v = dx * 1000.0 / dy;
    const double dt = (y1 - x1 * 1000.0 / v) * 0.5;
    auto whole = [](double value) {
        return std::to_string(static_cast<long long>(std::clamp(std::trunc(value), -9.0e15, 9.0e15)));
    };
    return "V=" + whole(v) + "  DT=" + whole(dt);
}

// ---- cell --------------------------------------------------------------------------------------

QColor PVO_CellWidget::cellColor(int row, int column)
{
    static const QColor table[3][2] = {{QColor(255, 0, 0), QColor(255, 255, 0)},
                                       {QColor(0, 255, 0), QColor(0, 255, 255)},
                                       {QColor(0, 0, 255), QColor(255, 0, 255)}};
    if (row < 0 || row > 2 || column < 0 || column > 1) return QColor(255, 255, 255);
    return table[row][column];
}

PVO_CellWidget::PVO_CellWidget(const std::shared_ptr<Program_Merge>& merge,
                               const std::shared_ptr<Viewport2D>& viewport, QWidget* parent, int row, int column)
    : QWidget(parent), m_row(row), m_column(column), m_color(cellColor(row, column)), m_merge(merge),
      m_viewport(viewport), m_colors(std::make_shared<Painter_ColorArray>())
{
    m_combo = new ComboStringList(this);
    connect(m_combo, SIGNAL(currentChanged()), this, SLOT(handleCombo()));
    m_pickLabel = new ColorLabel(this);
    m_plot = new Painter_Widget(this, m_viewport, m_colors);
}

void PVO_CellWidget::reload_plot()
{
    m_plot->clearRenderables();
    m_plot->clearOverlays();
    m_pickLabel->setText(QString());
    m_binning = PVO_Binning();
    m_loaded = false;
    const QString name = m_combo->currentText();
    if (!name.isEmpty() && m_merge) {
        const std::string folder = m_merge->path("PVO");
        if (!folder.empty() && m_binning.read(folder + "/" + name.toStdString())) {
            m_loaded = true;
            label_setText_blue(m_pickLabel, QString::fromStdString(m_binning.pick));
            m_plot->addRenderable(std::make_shared<PR_Array2D_Double>(m_binning.counts, 0.0, 0.0,
                                                                      m_binning.offsetBin, m_binning.timeBin,
                                                                      true, 0.5, m_logarithm),
                                  1000);
            m_plot->addRenderable(std::make_shared<PR_LineSegments>(m_binning.modelCurve, QColor(0, 0, 0), 3.0f),
                                  1000);
        }
    }
    if (m_plot->m_image) m_plot->m_image->m_needsRepaint = true;
    m_plot->update();
    update();
}

void PVO_CellWidget::handleCombo()
{
    reload_plot();
    Q_EMIT bin_changed();
}

void PVO_CellWidget::placeWidgets()
{
    const int b = m_combo->sizeHint().height();
    const int a = 40;
    const int w = width() - (a + 10) - 90;
    const int h = height() - a - b;
    if (w < 10 || h < 10) return;
    m_combo->setGeometry(a + 10, 0, w / 3, b);
    m_pickLabel->setGeometry(a + 10 + w / 3, 0, w / 3, b);
    m_plot->setGeometry(a + 10, b + a, w, h);
}

void PVO_CellWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(222, 222, 222));
    // The vertical axis strip in the lightened cell colour.
    p.fillRect(QRect(0, m_plot->y(), m_plot->x(), m_plot->height()), m_color.lighter(150));
}

void PVO_CellWidget::resizeEvent(QResizeEvent*)
{
    placeWidgets();
}

// ---- container ---------------------------------------------------------------------------------

PVO_CellWidgetContainer::PVO_CellWidgetContainer(const std::shared_ptr<Program_Merge>& merge,
                                                 const std::shared_ptr<Viewport2D>& viewport, int rows, int columns)
    : QWidget(nullptr), m_maxRows(rows), m_maxColumns(columns), m_viewport(viewport)
{
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) m_cells.push_back(new PVO_CellWidget(merge, viewport, this, r, c));
}

void PVO_CellWidgetContainer::placeCells()
{
    const int R = std::clamp(m_rows, 1, m_maxRows);
    const int C = std::clamp(m_columns, 1, m_maxColumns);
    const int w = (width() - 10 * C - 10) / C;
    const int h = (height() - 10 * R - 10) / R;
    for (PVO_CellWidget* cell : m_cells) {
        const bool shown = cell->m_row < R && cell->m_column < C;
        cell->setVisible(shown);
        if (!shown) continue;
        cell->setGeometry(10 + cell->m_column * (w + 10), 10 + cell->m_row * (h + 10), w, h);
        cell->placeWidgets();
    }
    if (m_cells.empty()) return;
    const Painter_Widget* plot = m_cells.front()->m_plot;
    m_viewport->setSize(std::max(5, plot->width()), std::max(5, plot->height()));
    m_viewport->computeTransform();
    for (PVO_CellWidget* cell : m_cells) {
        if (!cell->isVisible()) continue;
        if (cell->m_plot->m_image) cell->m_plot->m_image->m_needsRepaint = true;
        cell->m_plot->update();
    }
}

void PVO_CellWidgetContainer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(64, 64, 64));
}

void PVO_CellWidgetContainer::resizeEvent(QResizeEvent*)
{
    placeCells();
}

// ---- window ------------------------------------------------------------------------------------

namespace {

void setWindow(Viewport2D& viewport, double maxOffset, double maxTime)
{
    Bounds& x = *viewport.boundsX();
    Bounds& y = *viewport.boundsY();
    x.valid = y.valid = true;
    x.min = y.min = 0.0;
    x.max = maxOffset;
    y.max = maxTime;
    x.expand(1.0);
    y.expand(1.0);
    viewport.setBaseX(x.min, std::max(x.max, x.min + 0.0001));
    viewport.setBaseY(y.min, std::max(y.max, y.min + 0.0001));
    viewport.computeTransform();
}

}  // namespace

PickTimeVsOffsetWidget::PickTimeVsOffsetWidget(const std::shared_ptr<Program_Merge>& merge)
    : QSplitter(Qt::Horizontal), m_merge(merge), m_viewport(std::make_shared<Viewport2D>())
{
    setObjectName(QStringLiteral("PickTimeVsOffsetWidget"));
    m_viewport->setScaleMethod(2);
    m_viewport->setSize(200, 200);
    setWindow(*m_viewport, 10000.0, 1800.0);

    auto* left = new QSplitter(Qt::Vertical);
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    panel->addPushButton(QStringLiteral("Create new pick time - offset binning"), 0, this, SLOT(newBinning()));
    panel->addPushButton(QStringLiteral("Reload all binning combos"), 0, this, SLOT(reloadBinningCombo()));
    panel->addSpacing(20);
    auto* grid = new GridLayoutWidget(3, 3);
    m_spinRows = new QSpinBox;
    m_spinRows->setRange(1, 3);
    m_spinRows->setValue(1);
    grid->addLabeledWidget(QStringLiteral("Number of rows"), m_spinRows, 0);
    m_spinColumns = new QSpinBox;
    m_spinColumns->setRange(1, 2);
    m_spinColumns->setValue(1);
    grid->addLabeledWidget(QStringLiteral("Number of columns"), m_spinColumns, 1);
    m_leMaxTime = grid->addLabeledLineEdit(QStringLiteral("Maximum time (ms)"), QStringLiteral("1800"), 2, this,
                                           SLOT(unzoom()));
    m_leMaxOffset = grid->addLabeledLineEdit(QStringLiteral("Maximum offset (ft/m)"), QStringLiteral("10000"), 3,
                                             this, SLOT(unzoom()));
    m_chkLog = new QCheckBox(QStringLiteral("Logarithm color scale"));
    connect(m_chkLog, &QCheckBox::clicked, this, &PickTimeVsOffsetWidget::unzoom);
    grid->addWidget(m_chkLog, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral(" ")), 5, 1);
    m_userControl = grid->addLabeledComboStringListItems(QStringLiteral("User control"), 6,
                                                         {QStringLiteral("Define linear moveout event")});
    auto* clear = new QPushButton(QStringLiteral("Clear linear events"));
    connect(clear, &QPushButton::clicked, this, &PickTimeVsOffsetWidget::clear_linear_events);
    grid->addWidget(clear, 7, 0);
    panel->addWidget(grid, 0);
    panel->addStretch(10);
    panel->addPushButton(QStringLiteral("Reload polygons on basemap"), 0);
    panel->addPushButton(QStringLiteral("Clear project polygon"), 0, this, SLOT(clear_project_polygon()));
    left->addWidget(panel);
    addWidget(left);

    m_container = new PVO_CellWidgetContainer(m_merge, m_viewport, 3, 2);
    addWidget(m_container);
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);

    connect(m_spinRows, qOverload<int>(&QSpinBox::valueChanged), this, &PickTimeVsOffsetWidget::handleSpin);
    connect(m_spinColumns, qOverload<int>(&QSpinBox::valueChanged), this, &PickTimeVsOffsetWidget::handleSpin);
    m_container->placeCells();
    m_loading = false;
    reloadBinningCombo();
}

void PickTimeVsOffsetWidget::handleSpin(int)
{
    m_container->m_rows = std::clamp(m_spinRows->value(), 1, 3);
    m_container->m_columns = std::clamp(m_spinColumns->value(), 1, 2);
    m_container->placeCells();
}

void PickTimeVsOffsetWidget::reloadBinningCombo()
{
    if (m_loading || !m_merge) return;
    std::vector<std::string> names;
    const std::string folder = m_merge->path("PVO");
    if (!folder.empty()) VelmoraFileSystem::instance().file_list(folder, "pvo", names);
    const QStringList list = Tools_Qt::toStringList(names);
    for (PVO_CellWidget* cell : m_container->m_cells) {
        cell->m_combo->setStrings(list);
        cell->reload_plot();
    }
}

void PickTimeVsOffsetWidget::unzoom()
{
    if (m_loading) return;
    const double maxOffset = Tools_Qt::readDoubleClamped(m_leMaxOffset, 10000.0, 10.0, 100000.0);
    const double maxTime = Tools_Qt::readDoubleClamped(m_leMaxTime, 3000.0, 10.0, 100000.0);
    m_viewport->unzoom();
    setWindow(*m_viewport, maxOffset, maxTime);
    for (PVO_CellWidget* cell : m_container->m_cells) {
        cell->m_logarithm = m_chkLog->isChecked();
        cell->reload_plot();
    }
}

void PickTimeVsOffsetWidget::clear_linear_events()
{
    m_events.clear();
}

void PickTimeVsOffsetWidget::clear_project_polygon()
{
    if (!m_merge) return;
    m_merge->polygon_set(nullptr);
    m_merge->notify_polygon_changed();
}

std::string PickTimeVsOffsetWidget::add_linear_event(double x1, double y1, double x2, double y2)
{
    std::string text = pvo_linear_event_text(x1, y1, x2, y2);
    if (!text.empty()) m_events.push_back({{x1, y1, x2, y2}, text});
    return text;
}

void PickTimeVsOffsetWidget::newBinning()
{
    if (!m_merge) return;
    auto record = std::make_shared<DataStore>();
    auto* form = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* note = new ColorLabel;
    label_setText_blue(note, QStringLiteral("NOTE - this process also generates a fold map using the project grid"));
    note->setAlignment(Qt::AlignCenter);
    form->addWidget(note, 0);
    form->addSpacing(20);
    auto* grid = new GridLayoutWidget(3, 3);
    QLineEdit* name = grid->addLabeledLineEdit(QStringLiteral("Binning name"), QStringLiteral("EDIT"), 0);
    ComboStringList* pick = grid->addLabeledComboStringList(QStringLiteral("Pick version"), 1);
    const QStringList picks = Tools_Qt::toStringList(m_merge->pick_column_names());
    pick->setStrings(picks);
    for (const QString& p : picks)
        if (p.compare(QStringLiteral("Pick_User"), Qt::CaseInsensitive) == 0) pick->selectText(p);
    QLineEdit* maxOffset = grid->addLabeledLineEdit(QStringLiteral("Maximum offset"), QStringLiteral("10000"), 2);
    QLineEdit* binOffset = grid->addLabeledLineEdit(QStringLiteral("Offset bin size"), QStringLiteral("25"), 3);
    QLineEdit* maxTime = grid->addLabeledLineEdit(QStringLiteral("Maximum time"), QStringLiteral("3000"), 4);
    QLineEdit* binTime = grid->addLabeledLineEdit(QStringLiteral("Time bin size"), QStringLiteral("5"), 5);
    form->addWidget(grid, 0);
    PolygonPickerLimitWidget* limits = nullptr;
    if (m_merge->polygon_valid()) {
        form->addSpacing(20);
        limits = new PolygonPickerLimitWidget(record);
        form->addWidget(limits, 0);
    }
    form->addStretch(10);
    WidgetDialog dialog(this, QStringLiteral("New pick-offset binning"), form);
    dialog.exec();
    if (!dialog.m_accepted) return;
    // The binning name becomes the file name.
    if (!path_name_valid(name->text().toStdString())) {
        AskUser::instance().critical(this, QStringLiteral("Cannot create binning"),
                                     QStringLiteral("Binning name not valid"));
        VELMORA_REPORT("Binning name not valid");
        return;
    }
    if (limits) limits->save(record);
    record->value_set("Merge_Name", m_merge->mergeName());
    record->value_set("VelmoraPath", m_merge->projectPath());
    record->value_set("le_name", name->text().toStdString());
    record->value_set("le_max_off", maxOffset->text().toStdString());
    record->value_set("le_bin_off", binOffset->text().toStdString());
    record->value_set("le_max_time", maxTime->text().toStdString());
    record->value_set("le_bin_time", binTime->text().toStdString());
    record->value_set("cmb", pick->currentText().toStdString());
    record->value_set("ClassName", PVO_Job::kClassName);
    Tools_Qt::launchSingleCPU(record);
    AskUser::instance().message(this, QStringLiteral(" "), QStringLiteral("Process running in batch mode"));
}

}  // namespace Tarnwick
