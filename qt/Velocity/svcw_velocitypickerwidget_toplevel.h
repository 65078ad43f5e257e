#pragma once

#include <QWidget>

#include <memory>
#include <string>

namespace Tarnwick {

class SVCW_SharedData;
class SVCW_VelocityPickerWidget;

// The stand-alone velocity analysis window: opens the velocity analysis
// project named by the process's execution record ("Velocity_Name" in
// "VelmoraPath" + "/VelocityProjects"), creates it from a SEG-Y file first
// when "new" is set ("segy", "dict"), and shows the velocity picker panel on
// it. A project name that cannot be a folder name, or a data root that is not
// one of the known ones, opens nothing: the widget stays empty and
// `m_refusal` says why. Object name "SVCW_VelocityPickerWidget_TopLevel".
class SVCW_VelocityPickerWidget_TopLevel : public QWidget {
    Q_OBJECT
public:
    SVCW_VelocityPickerWidget_TopLevel();
    ~SVCW_VelocityPickerWidget_TopLevel() override;

    std::shared_ptr<SVCW_SharedData> m_project;
    SVCW_VelocityPickerWidget* m_picker = nullptr;
    // Why the record's project was not opened; empty when it was.
    std::string m_refusal;
};

}  // namespace Tarnwick
