#pragma once

#include <QWidget>

#include <memory>
#include <string>

namespace Tarnwick {

class Painter_CompositeWidget;
class Program_Merge;

// The stacking velocity picking display of one velocity version of a merge;
// the panel count is limited to 2 to 10.
// This build shows its title only.
class VelocityPickerWidget : public QWidget {
    Q_OBJECT
public:
    VelocityPickerWidget(const std::shared_ptr<Program_Merge>& merge, const std::string& versionName, int panelCount);

    std::shared_ptr<Program_Merge> m_merge;
    std::string m_versionName;
    int m_panelCount = 3;
};

}  // namespace Tarnwick
