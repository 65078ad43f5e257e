#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>

class QCheckBox;
class QLineEdit;

namespace Tarnwick {

class ColorLabel;
class Painter_CompositeWidget;
class Program_Merge;
class Table;

// The two end points of the current profile line of a merge, in the units of
// the merge's Easting and Northing. Return in an edit (or the first button)
// makes every window of the merge in this process follow the typed line; the
// second button sends it to the other processes only; the snap buttons move
// both ends onto the nearest receiver or shot. A line the merge announces
// shows in the edits, unless the panel is sending one itself.
class LineSegmentWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    explicit LineSegmentWidget(const std::shared_ptr<Program_Merge>& merge);

    bool m_busy = true;
    std::shared_ptr<Program_Merge> m_merge;
    QLineEdit* m_leX1 = nullptr;
    QLineEdit* m_leY1 = nullptr;
    QLineEdit* m_leX2 = nullptr;
    QLineEdit* m_leY2 = nullptr;

public Q_SLOTS:
    void snap_receiver();
    void snap_shot();
    void handle_editor();
    void broadcast();
    void ipc_line(double x1, double y1, double x2, double y2);

private:
    // The four values, clamped to +-1e20 and written back.
    void read(double& x1, double& y1, double& x2, double& y2);
    void snap(const std::shared_ptr<const Table>& table);
};

// The merge's imported profile locations: import from CSV, clear, and a
// display switch that the owner reads when `signal_mod()` arrives.
class ProfileLocationsWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    ProfileLocationsWidget(const std::shared_ptr<Program_Merge>& merge, bool withPlot);

    std::shared_ptr<Program_Merge> m_merge;
    QCheckBox* m_chkDisplay = nullptr;
    ColorLabel* m_status = nullptr;
    Painter_CompositeWidget* m_plot = nullptr;

Q_SIGNALS:
    void signal_mod();

public Q_SLOTS:
    void handle_mod();
    void handle_locations_changed();
    void profiles_clear();
    void profiles_import_csv();
    void profiles_import_las();
    void profiles_import_las_csv();
    void profiles_explain();
};

}  // namespace Tarnwick
