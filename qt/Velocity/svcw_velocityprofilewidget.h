#pragma once

#include <QFormLayout>
#include <QLabel>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace Tarnwick {

class SVCW_SharedData;

// The volume viewer tab of the velocity picker: the velocity, eta and
// maximum-offset volumes of a pick version as maps and sections. This build
// keeps the analysis location it follows and shows its lines.
class SVCW_VelocityProfileWidget : public QWidget {
public:
    explicit SVCW_VelocityProfileWidget(std::shared_ptr<SVCW_SharedData> project)
        : QWidget(nullptr), m_project(std::move(project))
    {
        setObjectName("SVCW_VelocityProfileWidget");
        auto* form = new QFormLayout(this);
        m_inlineLabel = new QLabel(this);
        m_crosslineLabel = new QLabel(this);
        form->addRow("Inline", m_inlineLabel);
        form->addRow("Crossline", m_crosslineLabel);
    }

    // Follows the location without reloading its sections.
    void set_inline_crossline(int32_t inlineNumber, int32_t crosslineNumber)
    {
        m_inline = inlineNumber;
        m_crossline = crosslineNumber;
        m_inlineLabel->setText(QString::number(inlineNumber));
        m_crosslineLabel->setText(QString::number(crosslineNumber));
    }

    std::shared_ptr<SVCW_SharedData> m_project;
    int32_t m_inline = 0;
    int32_t m_crossline = 0;
    QLabel* m_inlineLabel = nullptr;
    QLabel* m_crosslineLabel = nullptr;
};

}  // namespace Tarnwick
