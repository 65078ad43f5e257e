#include "qt/AANS/tomomodelwindow.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/line.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"

#include <QVBoxLayout>

namespace Tarnwick {

TomoModelWindow::TomoModelWindow(const std::shared_ptr<Program_Merge>& merge, const std::string& modelName)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_merge(merge), m_modelName(modelName)
{
}

TomoModelWindow::~TomoModelWindow() = default;

}  // namespace Tarnwick
