#pragma once

#include "qt/Graphics/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace Tarnwick {

class SVCW_SharedData;
class SVCW_VelocitySharedData;

// The V-ETA tab of the velocity picker: the velocity-eta slice at the time
// chosen with key Z. This build shows the time and an empty plot.
class SVCW_VelEtaPickWidget : public QWidget {
public:
    SVCW_VelEtaPickWidget(std::shared_ptr<SVCW_SharedData> project, std::shared_ptr<SVCW_VelocitySharedData> state)
        : QWidget(nullptr), m_project(std::move(project)), m_state(std::move(state))
    {
        setObjectName("SVCW_VelEtaPickWidget");
        auto* layout = new QVBoxLayout(this);
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel("Time", this));
        m_leTime = new QLineEdit("-9999", this);
        row->addWidget(m_leTime, 10);
        layout->addLayout(row);
        m_plot = new Painter_CompositeWidget(this, false, true, 100, 4);
        layout->addWidget(m_plot, 10);
    }

    std::shared_ptr<SVCW_SharedData> m_project;
    std::shared_ptr<SVCW_VelocitySharedData> m_state;
    QLineEdit* m_leTime = nullptr;
    Painter_CompositeWidget* m_plot = nullptr;
};

}  // namespace Tarnwick
