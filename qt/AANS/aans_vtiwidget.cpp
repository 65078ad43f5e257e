/*
 * Holds one check box whose state handleLock copies into m_lock, the flag ipc_line tests before it
 * replaces m_line; the two profile mouse slots ignore their input.
 */
#include "qt/AANS/aans_vtiwidget.h"

#include "data/Shared/line.h"
#include "qt/Shared/boxlayoutwidget.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include <iostream>

namespace Tarnwick {

AANS_VTIWidget::AANS_VTIWidget(const std::shared_ptr<AANS_Model>& model) : QSplitter(Qt::Horizontal, nullptr), m_model(model)
{
    setObjectName(QStringLiteral("AANS_VTIWidget"));
    auto* left = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    m_lockBox = left->addCheckBox(QStringLiteral("Lock line"), 0, this, SLOT(handleLock()));
    left->addStretch(10);
    addWidget(left);
}

AANS_VTIWidget::~AANS_VTIWidget() = default;

void AANS_VTIWidget::handleLock() { m_lock = m_lockBox->isChecked(); }

void AANS_VTIWidget::ipc_line(double x1, double y1, double x2, double y2)
{
    std::cout << "AANS_VTIWidget::ipc_line " << std::endl;
    // A line broadcast while locked is dropped, not queued, so after unlocking m_line stays as it
    // was until the next broadcast.
    if (m_lock) return;
    m_line = std::make_shared<Line>(x1, y1, x2, y2);
}

void AANS_VTIWidget::ipc_mouseMove_profile(double, double) {}

void AANS_VTIWidget::ipc_mouseClick_profile(double, double, double, double) {}

}  // namespace Tarnwick
