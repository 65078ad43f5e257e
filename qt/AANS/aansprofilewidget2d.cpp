#include "qt/AANS/aansprofilewidget2d.h"

#include "data/AANS/aans_model.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/velmora.h"
#include "qt/AANS/aansprofilewidget2d_profile.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_table_profile.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace Tarnwick {

namespace {

QStringList columnsOf(const std::shared_ptr<Table>& table)
{
    QStringList out;
    if (!table) return out;
    for (int32_t c = 0; c < table->column_count(); ++c) out << QString::fromStdString(table->column_name(c));
    return out;
}

}  // namespace

AANSProfileWidget2D::AANSProfileWidget2D(const std::shared_ptr<Program_Merge>& merge,
                                         const std::shared_ptr<AANS_Model>& model, const std::string& modelName,
                                         const std::string& tableName)
    : QSplitter(Qt::Horizontal, nullptr), m_merge(merge), m_model(model), m_modelName(modelName),
      m_tableName(tableName == "Station" ? "Station" : "Shot")
{
    setObjectName(QStringLiteral("AANSProfileWidget2D"));
    auto* left = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    left->addLabel(QStringLiteral("<font color=blue>NOTE - use the horizontal axis to scroll/zoom</font>"), 0,
                   Qt::AlignCenter);
    left->addSpacing(20);
    GridLayoutWidget* grid = left->addGridLayoutWidget(0);
    grid->addPushButton(QStringLiteral("Reload table profile data"), 0, 1, this, SLOT(reload_table_data()));
    m_primary = grid->addLabeledComboStringList(QStringLiteral("Primary sort:"), 1, this, SLOT(reload()));
    m_secondary = grid->addLabeledComboStringList(QStringLiteral("Secondary sort:"), 2, this, SLOT(reload()));
    left->addSpacing(50);
    if (m_merge) left->addWidget(new RefractionMapWidget(m_merge, m_model, true, false, m_merge->gather_order()), 10);
    else left->addStretch(10);

    m_plots = new Painter_HorizontalWidgets(nullptr, kRows);
    m_plots->setToolbarsVisible(true);
    const QStringList names = m_model ? Tools_Qt::toStringList(m_model->threeD_names()) : QStringList();
    for (int r = 0; r < kRows; ++r) {
        BoxLayoutWidget* bar = m_plots->toolbar(r);
        bar->addLabel(QStringLiteral("Attribute"), 0);
        m_attribute[r] = bar->addComboStringList(10, this, SLOT(reload()));
        m_attribute[r]->setMaximumWidth(300);
        m_attribute[r]->setStrings(names);
        bar->addPushButton(QStringLiteral("Reload plot"), 0, this, SLOT(reload()));
        m_showNodes[r] = bar->addCheckBox(QStringLiteral("Show nodes"), 0, this, SLOT(reload()));
        m_waterBottom[r] = bar->addCheckBox(QStringLiteral("Water bottom"), 0, this, SLOT(reload()));
        m_gridLines[r] = bar->addCheckBox(QStringLiteral("Grid lines"), 0, this, SLOT(reload()));
        m_logScale[r] = bar->addCheckBox(QStringLiteral("Log scale (Count or Weight only)"), 0, this, SLOT(reload()));
        bar->addStretch(10);
        m_profiles[r] = AANSProfileWidget2D_Profile::placeholder();
    }
    m_mouseMove = std::make_shared<MouseMoveUIH>();
    connect(m_mouseMove.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleUIH_MouseMove(UIH*)));

    addWidget(left);
    addWidget(m_plots);
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);
    reload();
}

AANSProfileWidget2D::~AANSProfileWidget2D() = default;

void AANSProfileWidget2D::reload_table_data()
{
    if (!m_model) return;
    m_table = m_tableName == "Station" ? m_model->table_station() : m_model->table_shot();
    Stopwatch watch;
    m_arrays = m_table ? m_model->profile_table(m_table) : decltype(m_arrays){};
    elapsed_print_millisec(watch, "AANSProfileWidget2D::reload_table_data()");
    m_attributes.clear();
    for (const auto& [name, array] : m_arrays) m_attributes.push_back(name);
    reloadCombo();
    const QStringList columns = columnsOf(m_table);
    m_primary->m_reloading = true;
    m_secondary->m_reloading = true;
    m_primary->clear();
    m_primary->setStrings(columns);
    m_primary->selectText(QStringLiteral("LineNumber"));
    m_secondary->clear();
    m_secondary->setStrings(columns);
    m_secondary->selectText(QStringLiteral("PointNumber"));
    m_primary->m_reloading = false;
    m_secondary->m_reloading = false;
    reload();
}

void AANSProfileWidget2D::reloadCombo()
{
    const QStringList names = Tools_Qt::toStringList(m_attributes);
    for (ComboStringList* c : m_attribute) c->setStrings(names);
}

void AANSProfileWidget2D::reload()
{
    for (int r = 0; r < kRows; ++r) {
        m_plots->clearRenderables(r);
        m_plots->clearOverlays(r);
        m_plots->clearUIH(r);
        m_renderables[r].reset();
    }
    if (!m_table || m_arrays.empty()) {
        m_plots->unzoom();
        return;
    }
    const std::string primary = m_primary->currentText().toStdString();
    const std::string secondary = m_secondary->currentText().toStdString();
    for (int r = 0; r < kRows; ++r) {
        m_plots->setScaleMethod(r, 1);
        const std::string name = m_attribute[r]->currentText().toStdString();
        const auto found = m_arrays.find(name);
        if (found == m_arrays.end() || !found->second) continue;
        profileTable_fill(*m_profiles[r], *m_table, *found->second, primary, secondary);
        auto renderable = std::make_shared<PR_AANS_Table_Profile>();
        renderable->m_entries = m_profiles[r];
        renderable->m_model = m_model;
        renderable->m_logScale = (name == "Count" || name == "Weight") && m_logScale[r]->isChecked();
        renderable->m_showWaterBottom = m_waterBottom[r]->isChecked();
        m_plots->addRenderable(r, renderable, 0);
        m_renderables[r] = renderable;
        if (m_gridLines[r]->isChecked()) m_plots->addOverlay(r, std::make_shared<PR_AxisLines>(true, false), 0);
        if (Painter_HorizontalWidgets_Row* row = m_plots->m_rows[static_cast<size_t>(r)])
            if (row->m_vAxis) row->m_vAxis->m_title = QStringLiteral("Elevation");
    }
    for (Painter_HorizontalWidgets_Row* row : m_plots->m_rows)
        if (row && row->m_plot) row->m_plot->addUIH(m_mouseMove);
    m_plots->unzoom();
}

void AANSProfileWidget2D::handleUIH_MouseMove(UIH*)
{
    const std::shared_ptr<PR_AANS_Table_Profile>& first = m_renderables[0];
    if (!first || !first->m_entries) return;
    first->selectNearest(m_mouseMove->ScreenX);
    if (!first->m_found || first->m_foundIndex < 0 ||
        first->m_foundIndex >= static_cast<int>(first->m_entries->m_entries.size()))
        return;
    const auto& e = first->m_entries->m_entries[static_cast<size_t>(first->m_foundIndex)];
    Q_EMIT Messenger::instance().ipc_mouseMove_XY(e->m_easting, e->m_northing);
}

}  // namespace Tarnwick
