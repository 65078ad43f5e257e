/*
 * Holds its own copy of the gather it is handed and counts each requested recomputation in
 * m_recomputeCount; the new copy is in place before the count goes up, so a recomputation meets
 * the current gather.
 */
#include "qt/DelayTime/modelfreegeometrywidget.h"

#include "data/Gather/gather.h"

#include <QVBoxLayout>

namespace Tarnwick {

ModelFreeGeometryWidget::ModelFreeGeometryWidget(const std::shared_ptr<Program_Merge>& merge)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_merge(merge)
{
    setObjectName("ModelFreeGeometryWidget");
    addStretch(10);
}

ModelFreeGeometryWidget::~ModelFreeGeometryWidget() = default;

void ModelFreeGeometryWidget::setGather(const std::shared_ptr<Gather>& gather, bool recompute)
{
    m_gather = gather ? gather->copy() : nullptr;
    if (recompute) recomputeError();
}

void ModelFreeGeometryWidget::recomputeError() { ++m_recomputeCount; }

void ModelFreeGeometryWidget::moveToPredictedLocation() {}

}  // namespace Tarnwick
