#pragma once

#include <QSplitter>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QLineEdit;
class QPushButton;

namespace Tarnwick {

class ComboStringList;
class KeyClickUIH;
class MouseClickUIH;
class MouseMoveUIH;
class Painter_CompositeWidget;
class SVCW_SharedData;
class UIH;

// One time slice of the velocity slice panel: its controls, its plot and
// the name of its map in the project grid.
struct SVCW_VelocityTimeSlice {
    QLineEdit* time = nullptr;
    ComboStringList* attribute = nullptr;
    QPushButton* reload = nullptr;
    Painter_CompositeWidget* plot = nullptr;
    std::string name;
};

// Maps of the current pick version interpolated at one time each, side by
// side; each slice has its own time and attribute ("Velocity", "Eta") and
// is recomputed on demand. A click on a slice selects the project location
// (code 3). The slice maps are arrays of the project grid, named by the
// project's panel counter, and are removed with the panel. GUI thread only.
class SVCW_VelocityTimeSliceWidget : public QSplitter {
    Q_OBJECT
public:
    SVCW_VelocityTimeSliceWidget(std::shared_ptr<SVCW_SharedData> project, int32_t sliceCount);
    ~SVCW_VelocityTimeSliceWidget() override;

    void recompute(size_t slice);

    std::shared_ptr<SVCW_SharedData> m_shared;
    int32_t m_sliceCount = 3;
    std::vector<SVCW_VelocityTimeSlice> m_slices;
    std::shared_ptr<MouseClickUIH> m_mapLeftClick;
    std::shared_ptr<MouseMoveUIH> m_mapMouseMove;
    std::shared_ptr<KeyClickUIH> m_mapKeyClick;
    bool m_busy = true;

public Q_SLOTS:
    void load_plots();
    void handle();
    void handle_message(int code);
    void handleMapKeyClick(UIH* sender);
    void handleMapMouseMove(UIH* sender);
    void handleMapLeftClick(UIH* sender);
};

}  // namespace Tarnwick
