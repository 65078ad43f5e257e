/*
 * Supplies the steps in which a VNS model differs from the shared pick QC widget: extra controls,
 * thinning, prediction and the display filter. The controls made in addKindRows are wired to
 * filterGather, and the later steps read their state afresh on each run. Thinning cuts
 * m_filteredGather, while the display filter cuts m_displayGather.
 */
#include "qt/VNS/vnspickqcwidget.h"

#include "data/Gather/gather.h"
#include "data/VNS/tomovns.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QLineEdit>

namespace Tarnwick {

VNSPickQCWidget::VNSPickQCWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<TomoVNS>& model)
    : TomoPickQCWidget(merge, model, QStringLiteral("12000")), m_model(model)
{
    setObjectName(QStringLiteral("VNSPickQCWidget"));
    // Called here and not in the base constructor, because virtual calls reach this class's
    // overrides, such as addKindRows, only once the base part is complete.
    build();
}

VNSPickQCWidget::~VNSPickQCWidget() = default;

int VNSPickQCWidget::addKindRows(GridLayoutWidget* grid, int row)
{
    m_chkHTI = grid->addCheckBox(QStringLiteral("Apply HTI anisotropy terms"), row++, 1, this, SLOT(filterGather()));
    m_chkLimit = grid->addCheckBox(QStringLiteral("Limit total picks shown"), row++, 1, this, SLOT(filterGather()));
    m_chkLimit->setChecked(true);
    m_leMaxPicks = grid->addLabeledLineEdit(QStringLiteral("Maximum picks shown"), QStringLiteral("1000"), row++, this,
                                            SLOT(filterGather()));
    return row;
}

void VNSPickQCWidget::reduceFiltered()
{
    if (!m_chkLimit->isChecked()) return;
    const int n = Tools_Qt::readIntClamped(m_leMaxPicks, 1000, 10, 1000000);
    const int32_t count = m_filteredGather->traceCount();
    // A slight excess is not worth thinning: with n = 1000, 660 traces give 990 and return here.
    // The product is taken in 64 bits so that a large count cannot overflow.
    if (static_cast<int64_t>(n) >= (static_cast<int64_t>(count) * 3) / 2) return;
    // Rounding up keeps the result within n: 2500 traces at n = 1000 give step 3, so about 834
    // remain. Sorting by offset first makes every third trace an even sample of the offsets.
    const int32_t step = count / n + 1;
    m_filteredGather->sortHeader("Trace", "Offset", true);
    // The list is cut in place: the traces left out are never copied.
    if (step >= 2) m_filteredGather->keepEvery(step);
}

void VNSPickQCWidget::predict(const std::shared_ptr<Gather>& gather)
{
    if (!m_model) return;
    // The model reports a profile it cannot fill once per call.
    m_model->gather_PredictedPicks_VNS(gather, "Predicted", m_chkShotResidual->isChecked(),
                                       m_chkStationResidual->isChecked(), m_chkHTI->isChecked(), 1.0);
}

bool VNSPickQCWidget::acceptDisplay(std::string& pickColumn)
{
    if (!m_displayGather->headerExists("Trace", "Offset") || !m_displayGather->headerExists("Trace", pickColumn))
        return false;
    m_displayGather->keepHeaderRange("Trace", pickColumn, -20.0, 20000.0);
    return true;
}

}  // namespace Tarnwick
