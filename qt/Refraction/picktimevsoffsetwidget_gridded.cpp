#include "qt/Refraction/picktimevsoffsetwidget_gridded.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Refraction/pvo_gridded_collection.h"
#include "data/Shared/bounds.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/array_velmora.h"
#include "qt/Graphics/colorwidgets.h"
#include "qt/Graphics/courierheighttable.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_array2d.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/offsetpolygonrows.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

// ---- cell widget -------------------------------------------------------------------------------

QColor PVO__Gridded_CellWidget::cellColor(int row, int column)
{
    static const QColor table[3][3] = {{QColor(255, 0, 0), QColor(122, 122, 0), QColor(122, 255, 122)},
                                       {QColor(0, 255, 0), QColor(0, 255, 255), QColor(122, 255, 255)},
                                       {QColor(0, 0, 255), QColor(255, 0, 255), QColor(255, 122, 255)}};
    if (row < 0 || row > 2 || column < 0 || column > 2) return QColor(255, 255, 255);
    return table[row][column];
}

PVO__Gridded_CellWidget::PVO__Gridded_CellWidget(const std::shared_ptr<Program_Merge>& merge,
                                                 const std::shared_ptr<Viewport2D>& viewport, QWidget* parent,
                                                 int row, int column, int index)
    : QWidget(parent), m_row(row), m_column(column), m_index(index), m_color(cellColor(row, column)),
      m_merge(merge), m_viewport(viewport), m_colors(std::make_shared<Painter_ColorArray>(100))
{
    m_colors->setFourColors(100, QColor(255, 255, 255), QColor(211, 211, 211), QColor(255, 0, 0),
                            QColor(255, 255, 0));
    m_label = new ColorLabel(this);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label_setText_black(m_label, QStringLiteral("Press \"%1\" on the basemap").arg(index + 1));
    m_plot = new Painter_Widget(this, m_viewport, m_colors);
    m_axisX = new Painter_HorizontalWidget(this, m_viewport);
    m_axisX->addRenderable(std::make_shared<HorizontalAxisPHI>());
    m_axisX->m_title = QStringLiteral("Offset");
    m_axisY = new Painter_VerticalWidget(this, m_viewport);
    m_axisY->addRenderable(std::make_shared<VerticalAxisPVI>());
    m_axisY->m_title = QStringLiteral("Time");
    m_axisY->m_background = m_color.lighter(150);
    m_colorBar = new Painter_ColorArray_Widget(this);
    m_colorBar->m_colorArray = m_colors;
    connect(m_colorBar, &Painter_ColorArray_Widget::colorsModified, this,
            &PVO__Gridded_CellWidget::handleColorScaleModified);
    connect(m_plot, &Painter_Widget::justPainted, this, &PVO__Gridded_CellWidget::handleWidgetJustPainted);
}

void PVO__Gridded_CellWidget::reload_plot()
{
    m_plot->clearRenderables();
    m_plot->clearOverlays();
    if (m_data) {
        const PVO_Gridded_Data& d = *m_data;
        std::cout << "PVO__Gridded_CellWidget::reload_plot()  " << " TraceCount " << d.TraceCount << " OffsetMin "
                  << d.OffsetMin << " OffsetMax " << d.OffsetMax << " Weight " << d.Weight << std::endl;
        if (d.m_counts) {
            auto copy = std::make_shared<Array_Double_2D>(d.m_counts->length1, d.m_counts->length2);
            for (int32_t i = 0; i < copy->length1; ++i)
                for (int32_t j = 0; j < copy->length2; ++j) copy->set(i, j, d.m_counts->get(i, j));
            m_plot->addRenderable(std::make_shared<PR_Array2D_Double>(copy, 0.0, 0.0, d.OffsetBin, d.TimeBin, true,
                                                                      0.5, m_logarithm),
                                  1000);
        }
        m_plot->addRenderable(std::make_shared<PR_LineSegments>(d.m_predicted, QColor(0, 0, 0), 3.0f), 1000);
        m_plot->addOverlay(std::make_shared<PR_AxisLines>(true, true), 1000);
        m_colorBar->m_logLabels = m_logarithm;
    }
    if (m_plot->m_image) m_plot->m_image->m_needsRepaint = true;
    m_plot->update();
}

void PVO__Gridded_CellWidget::handleCombo()
{
    reload_plot();
    Q_EMIT bin_changed();
}

void PVO__Gridded_CellWidget::placeWidgets()
{
    const int l = std::max(m_label->sizeHint().height(), 16);
    int s = std::max(2 * CourierHeightTable::instance().height(12), 40);
    const int d = m_showAxes ? std::max(s + 10, 50) : 0;
    if (!m_showAxes) s = 0;
    const int pw = width() - d - 90;
    const int ph = height() - s - l;
    if (pw < 10 || ph < 10) return;
    m_plotWidth = pw;
    m_plotHeight = ph;
    m_axisX->setVisible(m_showAxes);
    m_axisY->setVisible(m_showAxes);
    m_label->setGeometry(d, 0, pw / 2, l);
    m_axisX->setGeometry(d, l, pw, s);
    m_plot->setGeometry(d, l + s, pw, ph);
    m_axisY->setGeometry(0, l + s, d, ph);
    m_colorBar->setGeometry(width() - 90, l + s, 90, ph);
}

void PVO__Gridded_CellWidget::handleColorScaleModified(Painter_ColorArray_Widget*)
{
    if (m_plot->m_image) m_plot->m_image->m_needsRepaint = true;
    m_plot->update();
}

void PVO__Gridded_CellWidget::handleWidgetJustPainted(Painter_Widget*)
{
    m_colorBar->update();
    m_axisX->update();
    m_axisY->update();
}

void PVO__Gridded_CellWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(222, 222, 222));
}

void PVO__Gridded_CellWidget::resizeEvent(QResizeEvent*)
{
    placeWidgets();
}

// ---- container ---------------------------------------------------------------------------------

PVO_Gridded_CellWidgetContainer::PVO_Gridded_CellWidgetContainer(const std::shared_ptr<Program_Merge>& merge,
                                                                 const std::shared_ptr<Viewport2D>& viewport,
                                                                 int rows, int columns)
    : QWidget(nullptr), m_merge(merge), m_viewport(viewport), m_rows(std::max(1, rows)),
      m_columns(std::max(1, columns))
{
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c)
            m_widgets.push_back(new PVO__Gridded_CellWidget(merge, viewport, this, r, c, r + m_rows * c));
    m_visibleRows = std::min(2, m_rows);
    m_visibleColumns = std::min(2, m_columns);
}

void PVO_Gridded_CellWidgetContainer::placeCells()
{
    const int R = std::clamp(m_visibleRows, 1, m_rows);
    const int C = std::clamp(m_visibleColumns, 1, m_columns);
    const int w = (width() - 10 * C - 10) / C;
    const int h = (height() - 10 * R - 10) / R;
    for (PVO__Gridded_CellWidget* cell : m_widgets) {
        const bool shown = cell->m_row < R && cell->m_column < C;
        cell->setVisible(shown);
        if (!shown) continue;
        cell->setGeometry(10 + cell->m_column * (w + 10), 10 + cell->m_row * (h + 10), w, h);
        // A widget not shown yet gets its resize event later: lay it out now.
        cell->placeWidgets();
    }
    if (m_widgets.empty()) return;
    m_viewport->setSize(std::max(5, m_widgets.front()->m_plotWidth), std::max(5, m_widgets.front()->m_plotHeight));
    m_viewport->computeTransform();
    for (PVO__Gridded_CellWidget* cell : m_widgets) {
        if (cell->isHidden()) continue;
        if (cell->m_plot->m_image) cell->m_plot->m_image->m_needsRepaint = true;
        cell->m_plot->update();
    }
}

void PVO_Gridded_CellWidgetContainer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(64, 64, 64));
}

void PVO_Gridded_CellWidgetContainer::resizeEvent(QResizeEvent*)
{
    placeCells();
}

// ---- window ------------------------------------------------------------------------------------

namespace {

const char* kSource = "qt/Refraction/picktimevsoffsetwidget_gridded";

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

PickTimeVsOffsetWidget_Gridded::PickTimeVsOffsetWidget_Gridded(const std::shared_ptr<Program_Merge>& merge)
    : QSplitter(Qt::Horizontal), m_merge(merge), m_viewport(std::make_shared<Viewport2D>())
{
    setObjectName(QStringLiteral("PickTimeVsOffsetWidget_Gridded"));
    m_viewport->setScaleMethod(2);
    m_viewport->setSize(200, 200);
    setWindow(*m_viewport, 10000.0, 1300.0);

    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* grid = new GridLayoutWidget(3, 3);
    m_comboBinning = grid->addLabeledComboStringList(QStringLiteral("Binning:"), 0, this, SLOT(handleComboBinning()));
    auto* reload = new QPushButton(QStringLiteral("Reload"));
    connect(reload, &QPushButton::clicked, this, &PickTimeVsOffsetWidget_Gridded::reloadBinningCombo);
    grid->addWidget(reload, 1, 0);
    auto* make = new QPushButton(QStringLiteral("New binning"));
    connect(make, &QPushButton::clicked, this, &PickTimeVsOffsetWidget_Gridded::newBinning);
    grid->addWidget(make, 1, 1);
    m_pickLabel = grid->addLabeledValue(QStringLiteral("Generated with pick version:"), QString(), 2);
    m_spinRows = new QSpinBox;
    m_spinRows->setRange(1, 3);
    grid->addLabeledWidget(QStringLiteral("Number of rows"), m_spinRows, 3);
    m_spinColumns = new QSpinBox;
    m_spinColumns->setRange(1, 3);
    grid->addLabeledWidget(QStringLiteral("Number of columns"), m_spinColumns, 4);
    m_leMaxTime = grid->addLabeledLineEdit(QStringLiteral("Maximum time (ms)"), QStringLiteral("1300"), 5, this,
                                           SLOT(unzoom()));
    m_leMaxOffset = grid->addLabeledLineEdit(QStringLiteral("Maximum offset (ft/m)"), QStringLiteral("10000"), 6,
                                             this, SLOT(unzoom()));
    m_chkLog = new QCheckBox(QStringLiteral("Logarithm color scale"));
    connect(m_chkLog, &QCheckBox::clicked, this, &PickTimeVsOffsetWidget_Gridded::unzoom);
    grid->addWidget(m_chkLog, 7, 1);
    m_chkHalo = new QCheckBox(QStringLiteral("Draw pick acceptance halo"));
    connect(m_chkHalo, &QCheckBox::clicked, this, &PickTimeVsOffsetWidget_Gridded::handle_halo);
    grid->addWidget(m_chkHalo, 8, 1);
    m_leHalo = grid->addLabeledLineEdit(QStringLiteral("Halo radius (ms)"), QStringLiteral("200"), 9, this,
                                        SLOT(handle_halo()));
    m_haloLabel = grid->addLabeledValue(QStringLiteral("Halo effect"), QString(), 10);
    auto* kill = new QPushButton(QStringLiteral("Start batch pick kill using halo"));
    connect(kill, &QPushButton::clicked, this, &PickTimeVsOffsetWidget_Gridded::pick_kill);
    grid->addWidget(kill, 11, 1);
    auto* trends = new QPushButton(QStringLiteral("Generate moveout trend using predicted picks"));
    connect(trends, &QPushButton::clicked, this, &PickTimeVsOffsetWidget_Gridded::create_trends);
    grid->addWidget(trends, 12, 1);
    panel->addWidget(grid, 0);
    panel->addStretch(10);
    addWidget(panel);

    auto* tabs = new QTabWidget;
    m_container = new PVO_Gridded_CellWidgetContainer(m_merge, m_viewport, 3, 3);
    tabs->addTab(m_container, QStringLiteral("Pick fold vs offset"));
    addWidget(tabs);
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);

    m_spinRows->setValue(1);
    m_spinColumns->setValue(1);
    m_container->m_visibleRows = 1;
    m_container->m_visibleColumns = 1;
    m_container->placeCells();
    connect(m_spinRows, qOverload<int>(&QSpinBox::valueChanged), this, &PickTimeVsOffsetWidget_Gridded::handleSpin);
    connect(m_spinColumns, qOverload<int>(&QSpinBox::valueChanged), this,
            &PickTimeVsOffsetWidget_Gridded::handleSpin);
    m_loading = false;
    reloadBinningCombo();
}

void PickTimeVsOffsetWidget_Gridded::reloadBinningCombo()
{
    if (m_loading || !m_merge) return;
    std::vector<std::string> names;
    const std::string folder = m_merge->path("PVO_Gridded");
    QStringList kept;
    if (!folder.empty()) {
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        fs.dir_list(folder, names);
        for (const std::string& n : names)
            if (fs.file_exists(folder + "/" + n + "/Description.file")) kept.push_back(QString::fromStdString(n));
    }
    m_comboBinning->setStrings(kept);
    handleComboBinning();
}

void PickTimeVsOffsetWidget_Gridded::handleComboBinning()
{
    if (m_loading || !m_merge) return;
    m_binning.reset();
    for (PVO__Gridded_CellWidget* w : m_container->m_widgets) {
        w->m_data.reset();
        w->reload_plot();
    }
    const QString name = m_comboBinning->currentText();
    if (!name.isEmpty()) {
        m_binning = std::make_shared<PVO_Gridded_Collection>();
        m_binning->load(m_merge->path("PVO_Gridded") + "/" + name.toStdString());
        label_setText_blue(m_pickLabel, QString::fromStdString(m_binning->m_pick));
        m_leMaxTime->setText(QString::number(m_binning->m_acceptedLatestTime + 10, 'g', 6));
        m_leMaxOffset->setText(QString::number(m_binning->m_acceptedOffsetMax + 100, 'g', 6));
    } else {
        m_pickLabel->setText(QString());
    }
    unzoom();
    handle_halo();
}

void PickTimeVsOffsetWidget_Gridded::handleSpin(int)
{
    m_container->m_visibleRows = std::clamp(m_spinRows->value(), 1, 3);
    m_container->m_visibleColumns = std::clamp(m_spinColumns->value(), 1, 3);
    m_container->placeCells();
}

void PickTimeVsOffsetWidget_Gridded::unzoom()
{
    if (m_loading) return;
    const double maxOffset = Tools_Qt::readDoubleClamped(m_leMaxOffset, 10000.0, 10.0, 100000.0);
    const double maxTime = Tools_Qt::readDoubleClamped(m_leMaxTime, 3000.0, 10.0, 100000.0);
    m_viewport->unzoom();
    setWindow(*m_viewport, maxOffset, maxTime);
    for (PVO__Gridded_CellWidget* w : m_container->m_widgets) {
        w->m_logarithm = m_chkLog->isChecked();
        w->reload_plot();
    }
}

void PickTimeVsOffsetWidget_Gridded::handle_halo()
{
    m_haloLabel->setText(QString());
    if (!m_binning || !m_binning->usable() || !m_chkHalo->isChecked()) return;
    const double r = Tools_Qt::readDoubleClamped(m_leHalo, 200.0, 5.0, 2000.0);
    const double p = m_binning->halo_share(r);
    label_setText_blue(m_haloLabel, QStringLiteral("Approximately ") +
                                        QString::number(std::trunc(p * 100.0) * 0.01, 'g', 6) +
                                        QStringLiteral("% picks killed"));
}

void PickTimeVsOffsetWidget_Gridded::handleKeyMapClick(int key, double x, double y)
{
    if (!m_binning || !m_binning->usable()) return;
    const double cs = m_binning->CenterSpacing;
    // The nearest accepted centre; a found flag, so that any index can win.
    bool found = false;
    PVO_CellKey best{0, 0};
    double bestDistance = 0.0;
    for (const auto& [k, cell] : m_binning->m_accepted) {
        const double dx = k.first * cs - x;
        const double dy = k.second * cs - y;
        const double d = dx * dx + dy * dy;
        if (!found || d < bestDistance) {
            found = true;
            best = k;
            bestDistance = d;
        }
    }
    if (!found) return;
    for (PVO__Gridded_CellWidget* w : m_container->m_widgets) {
        if (key != Qt::Key_1 + w->m_index) continue;
        w->m_data = m_binning->m_accepted.at(best);
        w->reload_plot();
    }
}

void PickTimeVsOffsetWidget_Gridded::create_trends()
{
    if (!m_merge || !m_binning || !m_binning->usable()) return;
    const double cs = m_binning->CenterSpacing;
    auto* form = new GridLayoutWidget(3, 3);
    QLineEdit* spacing =
        form->addLabeledLineEdit(QStringLiteral("Approximate location spacing (ft/m)"), QStringLiteral("10000"), 0);
    QLineEdit* gap = form->addLabeledLineEdit(QStringLiteral("Offset sample gap (ft/m)"), QStringLiteral("1000"), 1);
    QLineEdit* radius =
        form->addLabeledLineEdit(QStringLiteral("Spatial smoothing radius (ft/m)"), QStringLiteral("5000"), 2);
    WidgetDialog dialog(this, QStringLiteral("Generate moveout trend curves"), form);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const double S = Tools_Qt::readDoubleClamped(spacing, 2.0 * cs, cs, std::max(cs, 50000.0));
    const double G = Tools_Qt::readDoubleClamped(gap, 100.0, 50.0, 5000.0);
    const double D = Tools_Qt::readDoubleClamped(radius, 2.0 * cs, 0.0, 50000.0);
    if (!m_merge->moveoutTrend()) m_merge->moveoutTrend_load();
    std::shared_ptr<MoveoutTrendData> trend = m_merge->moveoutTrend();
    if (!trend) return;
    m_binning->create_trends(*trend, S, G, D);
    m_merge->moveoutTrend_save();
}

void PickTimeVsOffsetWidget_Gridded::pick_kill()
{
    if (!m_merge || !m_binning || !m_binning->usable()) return;
    auto* form = new GridLayoutWidget(3, 3);
    ComboStringList* pick = form->addLabeledComboStringList(QStringLiteral("Kill this version"), 0);
    const QStringList picks = Tools_Qt::toStringList(m_merge->pick_column_names());
    pick->setStrings(picks);
    for (const QString& p : picks)
        if (p.compare(QString::fromStdString(m_binning->m_pick), Qt::CaseInsensitive) == 0) pick->selectText(p);
    OffsetRangeWidget_Grid offsets(*form, 1);
    PolygonActionWidget_Grid polygons(*form, 4);
    polygons.setEnabled(m_merge->polygon() != nullptr);
    WidgetDialog dialog(this, QStringLiteral("Kill bad picks"), form);
    dialog.exec();
    if (!dialog.m_accepted) return;
    auto trend = std::make_shared<MoveoutTrendData>();
    m_binning->pick_kill_trend(*trend);
    // Curves without pairs are no trend: every pick would be judged against
    // the no-value.
    if (trend->location_count() == 0) {
        AskUser::instance().message(this, QStringLiteral(" "), QStringLiteral("Must define at least one location"));
        return;
    }
    auto record = std::make_shared<DataStore>();
    record->value_set("Merge_Name", m_merge->mergeName());
    record->value_set("VelmoraPath", m_merge->projectPath());
    polygons.save(record);
    offsets.save(record);
    record->moveoutTrend_set("Trend", trend);
    std::shared_ptr<DataStore> child = record->tree_get("PickKillUsingTrend");
    child->value_set("Pick", pick->currentText().toStdString());
    child->value_set_double("MaxError", Tools_Qt::readDoubleClamped(m_leHalo, 100.0, 5.0, 1000.0));
    record->value_set("ClassName", "TraceTableModification");
    Tools_Qt::launchSingleCPU(record);
    AskUser::instance().message(this, QStringLiteral(" "), QStringLiteral("Pick kill running in batch"));
}

void PickTimeVsOffsetWidget_Gridded::newBinning()
{
    if (!m_merge) return;
    const bool feet = m_merge->dataStore() && m_merge->dataStore()->value_get("Units", "Feet") == "Feet";
    auto* form = new GridLayoutWidget(3, 3);
    QLineEdit* name = form->addLabeledLineEdit(QStringLiteral("Binning name"), QStringLiteral("EDIT"), 0);
    ComboStringList* pick = form->addLabeledComboStringList(QStringLiteral("Pick version"), 1);
    pick->setStrings(Tools_Qt::toStringList(m_merge->pick_column_names()));
    pick->selectText(QStringLiteral("Pick_User"));
    struct Row {
        const char* label;
        const char* feet;
        const char* metres;
        const char* key;
        int row;
    };
    const Row rows[] = {{"Maximum offset", "10000", "4000", "le_max_off", 2},
                        {"Offset bin size", "100", "25", "le_bin_off", 3},
                        {"Maximum time", "3000", "3000", "le_max_time", 4},
                        {"Time bin size", "5", "5", "le_bin_time", 5},
                        {"Bin center spacing (ft/m)", "5280", "2000", "le_bin_center", 7},
                        {"Radius (ft/m)", "5280", "1000", "le_bin_radius", 8}};
    std::vector<std::pair<const char*, QLineEdit*>> edits;
    for (const Row& r : rows)
        edits.push_back({r.key, form->addLabeledLineEdit(QString::fromUtf8(r.label),
                                                         QString::fromUtf8(feet ? r.feet : r.metres), r.row)});
    form->addWidget(new QLabel(QStringLiteral(" ")), 6, 0);
    WidgetDialog dialog(this, QStringLiteral("New pick-offset binning"), form);
    dialog.exec();
    if (!dialog.m_accepted) return;
    // The binning name becomes a folder name.
    if (!path_name_valid(name->text().toStdString())) {
        AskUser::instance().critical(this, QStringLiteral("Cannot create binning"),
                                     QStringLiteral("Binning name not valid"));
        VELMORA_REPORT("Binning name not valid");
        return;
    }
    auto record = std::make_shared<DataStore>();
    record->value_set("Merge_Name", m_merge->mergeName());
    record->value_set("VelmoraPath", m_merge->projectPath());
    record->value_set("le_name", name->text().toStdString());
    record->value_set("cmb", pick->currentText().toStdString());
    for (const auto& [key, edit] : edits) record->value_set(key, edit->text().toStdString());
    record->value_set("ClassName", "PVO_Gridded_Job");
    Tools_Qt::launchSingleCPU(record);
    AskUser::instance().message(this, QStringLiteral(" "), QStringLiteral("Process running in batch mode"));
}

}  // namespace Tarnwick
