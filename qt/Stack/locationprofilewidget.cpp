/*
 * Fills a small grid of choices, one row per model, from the lists of the merge. A change of a
 * row's kind goes through handleModelType() to reloadAll(), which refills the model choices of all
 * rows. m_busy guards both the building and the refilling, so a signal sent by a combo box
 * meanwhile does not start a second pass.
 */
#include "qt/Stack/locationprofilewidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/location.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace Tarnwick {

LocationProfileWidget::LocationProfileWidget(const std::shared_ptr<Program_Merge>& merge)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_merge(merge)
{
    setObjectName(QStringLiteral("LocationProfileWidget"));
    GridLayoutWidget* grid = addGridLayoutWidget(0);
    // The order is fixed by reloadAll(), which tests the index: 0 is "VNS" and 1 is "Delay time".
    const QStringList kinds = {QStringLiteral("VNS"), QStringLiteral("Delay time")};
    // Without the guard, an index change while the rows are built could run reloadAll() before the
    // vectors it indexes hold m_rowCount entries.
    m_busy = true;
    for (int r = 0; r < m_rowCount; ++r) {
        ComboStringList* kind = grid->addComboStringList(r, 0);
        kind->setStrings(kinds);
        connect(kind, &QComboBox::currentIndexChanged, this, &LocationProfileWidget::handleModelType);
        m_kinds.push_back(kind);
        m_models.push_back(grid->addComboStringList(r, 1, this, SLOT(reloadPlots())));
        m_extraA.push_back(grid->addComboStringList(r, 2, this, SLOT(reloadPlots())));
        m_extraB.push_back(grid->addComboStringList(r, 3, this, SLOT(reloadPlots())));
    }
    grid->m_layout->setColumnStretch(1, 10);
    addStretch(10);
    m_busy = false;
    reloadAll();
}

LocationProfileWidget::~LocationProfileWidget() = default;

void LocationProfileWidget::handleModelType(int /*index*/) { reloadAll(); }

void LocationProfileWidget::reloadAll()
{
    if (m_busy) return;
    m_busy = true;
    m_locations.clear();
    for (int r = 0; r < m_rowCount; ++r) {
        m_locations.push_back(std::make_shared<Location>());
        if (!m_merge) continue;
        const int kind = m_kinds[r]->currentIndex();
        if (kind == 0) {
            m_models[r]->setStrings(Tools_Qt::toStringList(m_merge->vns_list()));
            // A model text under three characters counts as no model, as when the merge has no VNS
            // models.
            if (m_models[r]->currentText().size() < 3) {
                m_extraA[r]->clear();
                m_extraB[r]->clear();
            }
        } else if (kind == 1) {
            m_models[r]->setStrings(Tools_Qt::toStringList(m_merge->delayTime_list()));
        }
    }
    m_busy = false;
}

}  // namespace Tarnwick
