#pragma once

// Window tests: what a plot holds (its base and overlay renderables of one
// type), the colour range it paints with and, with VELMORA_GRAB_DIR set, a
// picture of a window to look at.

#include "qt/Graphics/graphics.h"
#include "qt/Graphics/widgets.h"

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace Tarnwick::Test {

template <typename T>
std::vector<T*> drawn(const std::vector<std::shared_ptr<PRWrapper>>& list)
{
    std::vector<T*> out;
    for (const auto& w : list)
        if (auto* r = dynamic_cast<T*>(w->m_renderable.get())) out.push_back(r);
    return out;
}

// How many renderables of type T a bare plot draws over its image, or in it.
template <typename T>
int overlaysOf(Painter_Widget* plot)
{
    int n = 0;
    for (const auto& w : plot->m_image->m_overlayList)
        if (w && dynamic_cast<T*>(w->m_renderable.get())) ++n;
    return n;
}

template <typename T>
int basesOf(Painter_Widget* plot)
{
    int n = 0;
    for (const auto& w : plot->m_image->m_baseList)
        if (w && dynamic_cast<T*>(w->m_renderable.get())) ++n;
    return n;
}

template <typename T>
std::vector<T*> bases(Painter_CompositeWidget* plot)
{
    return drawn<T>(plot->m_plot->m_image->m_baseList);
}

template <typename T>
std::vector<T*> overlays(Painter_CompositeWidget* plot)
{
    return drawn<T>(plot->m_plot->m_image->m_overlayList);
}

// The colour range of the plot as its window paints it now (a plot in view:
// the range follows the base renderables' data at every paint of the base).
inline std::pair<double, double> paintedColorRange(Painter_CompositeWidget* plot)
{
    plot->m_plot->m_image->m_needsRepaint = true;
    plot->window()->grab();
    return {plot->m_colorArray->m_min, plot->m_colorArray->m_max};
}

// With VELMORA_GRAB_DIR set, the window is laid out at the size given and
// saved there as <name>.png, to be looked at. A plot sets its colour range
// while it paints and only then asks its colour bar to repaint, so the first
// pass is followed by a turn of the event loop before the picture is taken.
inline void grab(QWidget& window, const char* name, int width = 1400, int height = 900)
{
    const char* dir = std::getenv("VELMORA_GRAB_DIR");
    if (!dir) return;
    window.resize(width, height);
    window.show();
    window.grab();
    QCoreApplication::processEvents();
    window.grab().save(QDir(dir).filePath(QString(name) + ".png"));
}

}  // namespace Tarnwick::Test
