#pragma once

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Program_Merge;
class TomoVNS;

// The section of a VNS model along the merge's profile line (the "Profile"
// tab of the map window). This build shows its title only.
class VNSProfileWidget : public QWidget {
    Q_OBJECT
public:
    VNSProfileWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<TomoVNS>& model,
                     const std::string& modelName);
    ~VNSProfileWidget() override;

    // The attributes the section may show.
    void reloadCombo(const std::vector<std::string>& attributes);

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<TomoVNS> m_model;
    std::string m_modelName;
    std::vector<std::string> m_attributes;

public Q_SLOTS:
    void reloadCombos();
    void reload();
};

}  // namespace Tarnwick
