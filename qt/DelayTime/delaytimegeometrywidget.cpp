/*
 * Keeps a copy of a gather and a model, and on request runs the analysis on them and shows the
 * outcome in one status label: blue for a valid estimate, red for the analysis message, black when
 * an input is absent.
 */
#include "qt/DelayTime/delaytimegeometrywidget.h"

#include "data/DelayTime/delaytimegeometryanalysis.h"
#include "data/Gather/gather.h"
#include "qt/Shared/colorlabel.h"

#include <QVBoxLayout>

namespace Tarnwick {

DelayTimeGeometryWidget::DelayTimeGeometryWidget(const std::shared_ptr<Program_Merge>& merge)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_merge(merge), m_analysis(std::make_shared<DelayTimeGeometryAnalysis>())
{
    setObjectName("DelayTimeGeometryWidget");
    m_status = addColorLabel(" ", 0, Qt::AlignLeft);
    addStretch(10);
}

DelayTimeGeometryWidget::~DelayTimeGeometryWidget() = default;

void DelayTimeGeometryWidget::setGather(const std::shared_ptr<Gather>& gather, bool recompute)
{
    m_gather = gather ? gather->copy() : nullptr;
    if (recompute) recomputeError();
}

void DelayTimeGeometryWidget::setModel(const std::shared_ptr<Model_DT>& model)
{
    m_model = model;
    m_analysis->m_model = model;
}

void DelayTimeGeometryWidget::recomputeError()
{
    if (!m_gather || !m_model) {
        // The model is tested first, so with neither gather nor model the label asks for the
        // model.
        label_setText_black(m_status, m_model ? QStringLiteral("No gather") : QStringLiteral("No delay-time model"));
        return;
    }
    // The analysis receives the gather only here, so one set without recompute reaches it at the
    // next call.
    m_analysis->m_gather = m_gather;
    m_analysis->m_model = m_model;
    m_analysis->compute();
    ++m_computeCount;
    if (m_analysis->m_valid)
        label_setText_blue(m_status, QStringLiteral("Estimate from %1 traces").arg(m_analysis->m_entryCount));
    else
        label_setText_red(m_status, QString::fromStdString(m_analysis->m_message));
}

void DelayTimeGeometryWidget::moveToPredictedLocation() {}

}  // namespace Tarnwick
