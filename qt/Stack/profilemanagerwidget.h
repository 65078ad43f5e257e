#pragma once

#include <QWidget>

#include <memory>
#include <string>

namespace Tarnwick {

class Painter_CompositeWidget;
class Program_Merge;

// The display of one profile collection of a merge.
// This build shows its title only.
class ProfileManagerWidget : public QWidget {
    Q_OBJECT
public:
    ProfileManagerWidget(const std::shared_ptr<Program_Merge>& merge, const std::string& collectionName);

    std::shared_ptr<Program_Merge> m_merge;
    std::string m_collectionName;
};

}  // namespace Tarnwick
