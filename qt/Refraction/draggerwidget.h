#pragma once

// Moving a misplaced shot or station by dragging it on a small map while its
// gather is redrawn against the offsets of the new position: the first
// arrivals of a correctly placed point line up, and lie flat under linear or
// trend moveout. Nothing is stored while dragging; the opening window commits
// the final position with `applyMove` when its dialog is accepted.
// GUI thread only.

#include <QSplitter>

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;

namespace Tarnwick {

class ColorLabel;
class Gather;
class MathTools;
class MouseMoveUIH;
class Painter_CompositeWidget;
class PickDisplayWidget;
class PR_Points;
class PR_Wiggles;
class Program_Merge;
class RadioBox;
class Trace;
class UIH;

class DraggerWidget : public QSplitter {
    Q_OBJECT
public:
    // `kind` "Station" moves the station of a station gather; any other text
    // the shot of a shot gather. The gather is copied; a null or empty one
    // leaves the dragger without a point (ID -9999 at (0, 0)) and without a
    // gather plot, and `applyMove` then changes nothing.
    DraggerWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Gather>& gather,
                  const std::string& kind);
    ~DraggerWidget() override;

    // The current position into the merge: Easting, Northing, DistanceMoved
    // and DirectionMoved of the moved point, saved, with the merge's signals.
    void applyMove();
    // The current position as a drag step sets it, then the step itself.
    void moveTo(double x, double y);

    std::shared_ptr<Program_Merge> m_merge;
    std::string m_kind;
    std::string m_otherKind;
    std::shared_ptr<Gather> m_gather;
    bool m_hasTraces = false;
    int64_t m_id = -9999;
    double m_initialX = 0.0;
    double m_initialY = 0.0;
    double m_currentX = 0.0;
    double m_currentY = 0.0;
    int32_t m_slotEasting = -1;
    int32_t m_slotNorthing = -1;
    std::shared_ptr<MathTools> m_mathTools;

    ColorLabel* m_lblID = nullptr;
    ColorLabel* m_lblInitial = nullptr;
    ColorLabel* m_lblCurrent = nullptr;
    ColorLabel* m_lblDistance = nullptr;
    RadioBox* m_radioAxis = nullptr;
    RadioBox* m_radioMoveout = nullptr;
    QLineEdit* m_leLmoVelocity = nullptr;
    QCheckBox* m_chkOffsetLimit = nullptr;
    QLineEdit* m_leMaxOffset = nullptr;
    QCheckBox* m_chkAgc = nullptr;
    QLineEdit* m_leAgcWindow = nullptr;
    PickDisplayWidget* m_pickDisplay = nullptr;

    Painter_CompositeWidget* m_map = nullptr;
    Painter_CompositeWidget* m_plot = nullptr;
    std::shared_ptr<PR_Points> m_initialPoint;
    std::shared_ptr<PR_Points> m_currentPoint;
    std::shared_ptr<PR_Points> m_moveLine;
    std::shared_ptr<MouseMoveUIH> m_mouse;
    // What the gather plot draws (null until a gather is shown).
    std::shared_ptr<Gather> m_shown;
    // The traces of `m_shown` in the order of `m_gather`, while the next step
    // may refresh them in place (a whole copy, neither sorted by the window
    // nor given trend headers); empty otherwise.
    std::vector<std::shared_ptr<Trace>> m_shownTraces;
    std::shared_ptr<PR_Wiggles> m_wiggles;

public Q_SLOTS:
    void update_map();
    void reload_gather_plot();
    void handleMouseMove(UIH* sender);

private:
    // The shown gather brought back to a copy of `m_gather` without new
    // arrays: working samples, headers and times of every trace. False,
    // changing nothing that a new copy would not replace, when the traces no
    // longer match.
    bool refreshShown();
};

}  // namespace Tarnwick
