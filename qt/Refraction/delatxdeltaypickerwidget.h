#pragma once

#include <QWidget>

#include <memory>
#include <string>

namespace Tarnwick {

class Painter_CompositeWidget;
class Program_Merge;

// The DX/DY plane picker of a merge; it keeps its number (its options are
// named "DXDY" followed by the number).
// This build shows its title only, above an empty plot.
class DelatXDeltaYPickerWidget : public QWidget {
    Q_OBJECT
public:
    DelatXDeltaYPickerWidget(const std::shared_ptr<Program_Merge>& merge, int number, int mode);

    int number() const { return m_number; }
    std::shared_ptr<Program_Merge> m_merge;
    int m_number = 0;
    int m_mode = 1;
    Painter_CompositeWidget* m_plot = nullptr;
};

}  // namespace Tarnwick
