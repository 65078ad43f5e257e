#pragma once

#include <QSplitter>

#include <memory>

class QCheckBox;

namespace Tarnwick {

class AANS_Model;
class Line;

// Keeps the profile line most recently broadcast to it, unless "Lock line"
// is ticked. Built by no window.
class AANS_VTIWidget : public QSplitter {
    Q_OBJECT
public:
    explicit AANS_VTIWidget(const std::shared_ptr<AANS_Model>& model);
    ~AANS_VTIWidget() override;

    bool m_lock = false;
    std::shared_ptr<Line> m_line;
    std::shared_ptr<AANS_Model> m_model;
    QCheckBox* m_lockBox = nullptr;

public Q_SLOTS:
    void ipc_line(double x1, double y1, double x2, double y2);
    void ipc_mouseMove_profile(double offset, double depth);
    void ipc_mouseClick_profile(double x, double y, double offset, double depth);
    void handleLock();
};

}  // namespace Tarnwick
