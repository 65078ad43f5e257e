#pragma once

#include <QWidget>

#include <memory>
#include <string>

namespace Tarnwick {

class Model_DT;
class Program_Merge;

// The display of one delay-time model of a merge. It holds the merge's shared
// model of that name (null when the model cannot be opened). This build
// shows its title and the model name only.
class DelayTimeWidget : public QWidget {
    Q_OBJECT
public:
    DelayTimeWidget(const std::shared_ptr<Program_Merge>& merge, const std::string& modelName);

    // The model shown.
    std::shared_ptr<Model_DT> model() const { return m_model; }
    // The name the display was opened with.
    std::string modelName() const { return m_modelName; }

    std::shared_ptr<Program_Merge> m_merge;
    std::string m_modelName;
    std::shared_ptr<Model_DT> m_model;

Q_SIGNALS:
    // The user cloned the shown model.
    void cloned();
    // A model of that name was made from inside the display.
    void new_model_created(std::string name);
};

}  // namespace Tarnwick
