#pragma once

#include <QWidget>

#include <memory>

namespace Tarnwick {

class Model_DT;
class Program_Merge;

// Profiles of one delay-time model along lines drawn on the map, one above
// the other. This build shows its title only.
class DelayTimeMultiProfileWidget : public QWidget {
    Q_OBJECT
public:
    DelayTimeMultiProfileWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Model_DT>& model);

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Model_DT> m_model;

public Q_SLOTS:
    // Redraws every profile from the model.
    void reload_all() {}
};

}  // namespace Tarnwick
