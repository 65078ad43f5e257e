#pragma once

#include <QWidget>

#include <memory>
#include <string>

namespace Tarnwick {

class AANS_Model;
class Program_Merge;

// The section of an AANS model along the merge's profile line (the "Profile"
// tab of the model window). This build shows its title only.
class AANS_ProfileWidget : public QWidget {
    Q_OBJECT
public:
    AANS_ProfileWidget(const std::shared_ptr<Program_Merge>& merge, const std::string& modelName);
    ~AANS_ProfileWidget() override;

    std::shared_ptr<Program_Merge> m_merge;
    std::string m_modelName;

Q_SIGNALS:
    void profileChanged();

public Q_SLOTS:
    void reloadCombo();
    void reload();
};

}  // namespace Tarnwick
