/*
 * Lets a developer compare the travel times of a TomoCellProfile with exact straight-ray times.
 * The button for constant velocity builds a new profile, fires one shot through it, prints the
 * error at 20 random points to standard output and draws the profile. The profile is kept in
 * m_profile and shared with the drawn renderable.
 */
#include "qt/VNS/tomocellprofile_testwidget.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/velmora.h"
#include "data/VNS/tomocellprofile.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_cellprofiles.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/tools_qt.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <iostream>
#include <random>

namespace Tarnwick {

namespace {
// Known by name to the meta-type system from the start.
const int kRegistered = qRegisterMetaType<TomoCellProfile_TestWidget*>("Tarnwick::TomoCellProfile_TestWidget*");
}  // namespace

TomoCellProfile_TestWidget::TomoCellProfile_TestWidget() : QSplitter(Qt::Horizontal, nullptr)
{
    setObjectName(QStringLiteral("TomoCellProfile_TestWidget"));
    auto* left = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* grid = left->addGridLayoutWidget(0, 3, 3);
    m_leNodes = grid->addLabeledLineEdit(QStringLiteral("Nodes/side"), QStringLiteral("3"), 0);
    left->addPushButton(QStringLiteral("Constant vel test"), 0, this, SLOT(test_const_vel()));
    left->addPushButton(QStringLiteral("Linear vel test"), 0, this, SLOT(test_linear_vel()));
    left->addStretch(10);
    m_plot = new Painter_CompositeWidget(nullptr, false, true, 1, 4);
    addWidget(left);
    addWidget(m_plot);
}

TomoCellProfile_TestWidget::~TomoCellProfile_TestWidget() = default;

void TomoCellProfile_TestWidget::test_const_vel()
{
    // The node count has a default of 3 and is held between 3 and 10.
    const int nodes = Tools_Qt::readIntClamped(m_leNodes, 3, 3, 10);
    m_profile = std::make_shared<TomoCellProfile>(120, 50, 4000.0, 100.0, nodes);
    m_profile->setup_line(0.0, 0.0, 12000.0, 0.0);
    // A slowness of 0.1 is 1000 over a velocity of 10000, the figure the exact time below divides
    // by; change both together. It has to be filled in before compute_shot uses it.
    m_profile->array("Slowness")->fill(0.1);
    Stopwatch watch;
    m_profile->compute_shot(4000.0);
    elapsed_print_microsec(watch, "test_const_vel fireShot");

    std::random_device device;
    std::mt19937 distance(device()), elevation(device());
    for (int r = 0; r < 20; ++r) {
        // Points lie between 100 and 11900 along a line that runs from 0 to 12000, and from
        // elevation -900 up to the shot's 4000.
        const double x = 100.0 + 11800.0 * std::generate_canonical<double, 64>(distance);
        const double z = -900.0 + 4900.0 * std::generate_canonical<double, 64>(elevation);
        const double dz = 4000.0 - z;
        const double d = std::sqrt(x * x + dz * dz);
        // The shot is at distance 0 and elevation 4000, so the ray is a hypotenuse. A point at x
        // 3000 and z 0 has dz 4000, d 5000 and an exact time of 500.
        const double exact = d * 1000.0 / 10000.0;
        const double t = m_profile->compute_time(x, z, false);
        std::cout << " distance " << d << " dx " << x << " dz " << dz << " exact " << exact << " gt " << t
                  << " error " << std::abs(t - exact) << std::endl;
    }
    m_plot->clearRenderables();
    // Only the newest profile is drawn.
    if (m_plot->m_plot) m_plot->m_plot->clearRenderables();
    std::cout << "TomoCellProfile_TestWidget::test_const_vel clearRenderables" << std::endl;
    auto renderable = std::make_shared<PR_TomoCellProfile>();
    // The renderable shares the profile. A later run creates a new one, so a drawn profile is not
    // altered underneath its renderable.
    renderable->m_profile = m_profile;
    m_plot->addRenderable(renderable, 0);
    m_plot->setScaleMethod_0();
    m_plot->mooz();
}

// Not written yet: the button does nothing.
void TomoCellProfile_TestWidget::test_linear_vel() {}

}  // namespace Tarnwick
