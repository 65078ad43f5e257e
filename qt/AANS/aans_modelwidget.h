#pragma once

#include <QWidget>

#include <memory>
#include <string>

namespace Tarnwick {

class AANS_Model;
class Program_Merge;

// The display of one AANS model of a merge. It holds the merge's shared
// model of that name (null when the model cannot be opened). This build
// shows its title and the model name only.
class AANS_ModelWidget : public QWidget {
    Q_OBJECT
public:
    AANS_ModelWidget(const std::shared_ptr<Program_Merge>& merge, const std::string& modelName);

    // The model shown.
    std::shared_ptr<AANS_Model> model() const { return m_model; }
    // The name the display was opened with.
    std::string modelName() const { return m_modelName; }

    std::shared_ptr<Program_Merge> m_merge;
    std::string m_modelName;
    std::shared_ptr<AANS_Model> m_model;
};

}  // namespace Tarnwick
