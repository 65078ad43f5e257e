#pragma once

#include <QWidget>

#include <memory>

namespace Tarnwick {

class Model_DT;
class Program_Merge;

// The pick quality control of one delay-time model: the picks of a shot or
// station against the times the model predicts. This build shows its title
// only.
class DTPickQCWidget : public QWidget {
    Q_OBJECT
public:
    DTPickQCWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Model_DT>& model);

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Model_DT> m_model;

public Q_SLOTS:
    // Loads the current shot or station again (after it was moved).
    void reload_current_object() {}
};

}  // namespace Tarnwick
