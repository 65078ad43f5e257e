/*
 * Turns the choices on the option pages into one picture of the volume's grid. The constructor
 * builds the controls, the plot and the input handlers, then fills the lists. Later,
 * VEW_SharedData::changed refills them through update_display_options, which ends in reload_plot,
 * while a changed choice goes straight to reload_plot. A slice is first written into the grid as a
 * named map and then drawn by that name. Input modes go through reload_uih instead, so a redraw
 * leaves them alone.
 */
#include "qt/Volume/vew_mapwidget.h"

#include "data/Seismic/sparsevolume.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Volume/vew_shareddata.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Tarnwick {

namespace {
const char* kPageStyle = "background: #e0f7fa;";
}

VEW_MapWidget::VEW_MapWidget(int number, std::shared_ptr<VEW_SharedData> shared)
    : VEW_ChildWidget(number, std::move(shared))
{
    m_kind = "Map";
    auto* row = addHBoxLayoutWidget(0, 3, 3);
    auto* input = row->addGroupBoxLayoutWidget(0, "User input", new QVBoxLayout, 3, 3);
    m_rbTrack = input->addRadioButton("Track mouse motion", 0, this, SLOT(reload_uih()));
    m_rbPolygon = input->addRadioButton("Define polygon", 0, this, SLOT(reload_uih()));
    m_rbEllipse = input->addRadioButton("Left-click, add ellipsoid", 0, this, SLOT(reload_uih()));
    m_rbIgnore = input->addRadioButton("Ignore user imput", 0, this, SLOT(reload_uih()));
    input->addStretch(10);

    auto* display = row->addGroupBoxLayoutWidget(10, "Display", new QVBoxLayout, 3, 3);
    auto* comboRow = display->addHBoxLayoutWidget(0, 0, 0);
    m_cbDisplay = new QComboBox;
    // The entries go in before the signal is connected: adding the first one moves the current
    // index from -1 to 0, and reload_plot would then run while m_pages and m_plot are still null.
    m_cbDisplay->addItems({"Just grid outline", "2D attribute", "Slice at fixed elevation", "Slice at fixed depth",
                           "Difference at fixed elevation", "Difference at fixed depth"});
    comboRow->addWidget(m_cbDisplay, 10);
    connect(m_cbDisplay, SIGNAL(currentIndexChanged(int)), this, SLOT(reload_plot()));
    m_pages = new QStackedWidget;
    m_pages->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    display->addWidget(m_pages, 10);
    // Page indices follow the order of these calls and must match the entries of m_cbDisplay,
    // because reload_plot uses one index for both. "Slice at fixed elevation" is entry 2, so it
    // belongs to the third call.
    const auto page = [this]() {
        auto* p = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
        p->setStyleSheet(kPageStyle);
        m_pages->addWidget(p);
        return p;
    };
    const char* slot = SLOT(reload_plot());
    // The outline has no settings, but its empty page keeps the later indices in step.
    page()->addStretch(10);
    {
        auto* p = page();
        auto* g = p->addGridLayoutWidget(0, 3, 3);
        m_cbAttribute = g->addLabeledComboStringList("2D array attribute", 0, this, slot);
        p->addStretch(10);
    }
    {
        auto* p = page();
        auto* g = p->addGridLayoutWidget(0, 3, 3);
        m_cbElevationVolume = g->addLabeledComboStringList("Volume", 0, this, slot);
        m_cbElevation = g->addLabeledComboStringList("Elevation", 1, this, slot);
        p->addStretch(10);
    }
    {
        auto* p = page();
        auto* g = p->addGridLayoutWidget(0, 3, 3);
        m_cbDepthVolume = g->addLabeledComboStringList("Volume", 0, this, slot);
        m_leDepth = g->addLabeledLineEdit("Depth", "0.0", 1, this, slot);
        p->addStretch(10);
    }
    {
        auto* p = page();
        auto* g = p->addGridLayoutWidget(0, 3, 3);
        m_cbDiffElevationVolume1 = g->addLabeledComboStringList("Volume #1", 0, this, slot);
        m_cbDiffElevationVolume2 = g->addLabeledComboStringList("Volume #2", 1, this, slot);
        m_cbDiffElevation = g->addLabeledComboStringList("Elevation", 2, this, slot);
        p->addStretch(10);
    }
    {
        auto* p = page();
        auto* g = p->addGridLayoutWidget(0, 3, 3);
        m_cbDiffDepthVolume1 = g->addLabeledComboStringList("Volume #1", 0, this, slot);
        m_cbDiffDepthVolume2 = g->addLabeledComboStringList("Volume #2", 1, this, slot);
        m_leDiffDepth = g->addLabeledLineEdit("Depth", "0.0", 2, this, slot);
        p->addStretch(10);
    }
    row->addStretch(10);
    Tools_Qt::adjustFontSize(row, -1, true);

    m_plot = new Painter_CompositeWidget(nullptr, false, true, 100, 4);
    addWidget(m_plot, 10);

    // The handlers are made and connected once; reload_uih only attaches or detaches them, so the
    // connections survive a change of mode.
    m_move = std::make_shared<MouseMoveUIH>();
    m_click = std::make_shared<MouseClickUIH>();
    m_polygon = std::make_shared<PolyLineUIH>();
    connect(m_move.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMap_MouseMove(UIH*)));
    connect(m_click.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMap_MouseClick(UIH*)));
    connect(m_polygon.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMap_Polygon(UIH*)));
    connect(m_shared.get(), &VEW_SharedData::changed, this, &VEW_MapWidget::update_display_options);
    // A display opened after an import has missed that changed signal, so it fills its lists here.
    update_display_options();
}

VEW_MapWidget::~VEW_MapWidget() = default;

// Without a volume every list is set empty; without a grid only the attribute list is. The redraw
// comes last so that it reads the new lists.
void VEW_MapWidget::update_display_options()
{
    QStringList volumes;
    const auto& volume = m_shared->m_volume;
    if (volume)
        for (const auto& [name, v] : volume->m_volumes) volumes << QString::fromStdString(name);
    for (ComboStringList* c : {m_cbElevationVolume, m_cbDepthVolume, m_cbDiffElevationVolume1, m_cbDiffElevationVolume2,
                               m_cbDiffDepthVolume1, m_cbDiffDepthVolume2})
        c->setStrings(volumes);
    QStringList attributes;
    if (volume && volume->m_grid)
        for (const auto& [name, a] : volume->m_grid->m_mapArrayFloat2D) attributes << QString::fromStdString(name);
    m_cbAttribute->setStrings(attributes);
    const QStringList labels = m_shared->sample_labels();
    m_cbElevation->setStrings(labels);
    m_cbDiffElevation->setStrings(labels);
    reload_plot();
}

void VEW_MapWidget::reload_plot()
{
    // The map is replaced; the input mode's handlers stay (`reload_uih`).
    m_plot->m_plot->clearRenderables();
    m_plot->clearRenderables();
    const int display = m_cbDisplay->currentIndex();
    m_pages->setCurrentIndex(std::max(0, display));
    const auto volume = m_shared->m_volume;
    // The old picture is already gone at this point, so without a volume or grid the plot stays
    // empty.
    if (!volume || !volume->m_grid) return;
    auto cells = std::make_shared<PR_Grid3D>(volume->m_grid);
    cells->m_useMask = true;
    cells->m_maskName = Hdr::Valid;
    const auto show = [&](const std::string& name) {
        cells->m_showValues = true;
        cells->m_valuesName = name;
    };
    // A slice or attribute is shown only if the lists it reads have entries. With display 2 and no
    // sub-volumes, for example, control reaches the last branch and draws the plain outline.
    if (display == 3 && m_cbDepthVolume->count() > 0) {
        const double depth = Tools_Qt::readDoubleClamped(m_leDepth, 0, 0, 50000);
        // The map must hold this slice before the grid is drawn by its name, so the slice is
        // computed on each redraw.
        volume->create_depth_slice(m_cbDepthVolume->currentText().toStdString(), depth, kDepthName);
        show(kDepthName);
    } else if (display == 2 && m_cbElevationVolume->count() > 0 && m_cbElevation->count() > 0) {
        // The list position serves as the sample number, since there is one label per sample from
        // the top down. With a first sample of 3000 and an interval of 10, index 3 reads
        // "2970.000".
        volume->sample_slice(m_cbElevationVolume->currentText().toStdString(), m_cbElevation->currentIndex(),
                             kSliceName);
        show(kSliceName);
    } else if (display == 1 && m_cbAttribute->count() > 0) {
        show(m_cbAttribute->currentText().toStdString());
    } else {
        cells->m_useMask = false;
    }
    m_plot->addRenderable(cells, 1000);
    m_plot->setScaleMethod_0();
    m_plot->unzoom(false);
}

void VEW_MapWidget::reload_uih()
{
    // Detaching everything first leaves at most the checked mode attached. The ignore mode needs
    // no branch for that reason.
    m_plot->resetUIHs();
    m_polygon->reset();
    if (!m_shared->m_volume) return;
    if (m_rbTrack->isChecked()) m_plot->addUIH(m_move);
    if (m_rbEllipse->isChecked()) m_plot->addUIH(m_click);
    if (m_rbPolygon->isChecked()) m_plot->addUIH(m_polygon);
}

void VEW_MapWidget::handleMap_MouseClick(UIH*) {}
void VEW_MapWidget::handleMap_MouseMove(UIH*) {}

void VEW_MapWidget::handleMap_Polygon(UIH*)
{
    // While Picking is set the polygon is kept; an unconditional reset would drop it in the middle
    // of drawing.
    if (!m_polygon->Picking) m_polygon->reset();
}

}  // namespace Tarnwick
