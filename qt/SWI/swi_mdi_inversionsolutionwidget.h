#pragma once

#include <QSplitter>

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;

namespace Tarnwick {

class ComboStringList;
class KeyClickUIH;
class Line;
class LineDragUIH;
class MouseClickUIH;
class MouseMoveUIH;
class Painter_ColorHistogram_BoxWidget;
class Painter_CompositeWidget;
class PolyLineUIH;
class Program_Merge;
class SWI_DispersionCurveComputer;
class SWI_Inversion_Results_Collection;
class SWI_Model;
class UIH;

// The MASW results display of a surface-wave model: one stored inversion of
// the model's "inversions" folder as a map of one attribute (Vs or Vp of a
// layer, a layer's thickness, the misfits, the half-space depth) and as a
// Vs (or Vp) section of 200 samples along the model's line. A dragged line
// becomes the model's line (message 0), a drawn polygon of 3 or more points
// its polygon (message 9), clicks and, in one mouse mode, cursor moves
// select locations (message 2). "Polygon" replaces the values of the chosen
// layer inside the polygon by those interpolated from outside it and saves
// the collection; the collection can be exported as CSV and cloned under a
// new name. Reacts to messages 0, 3 and 9. GUI thread only. Object name
// "SWI_MDI_InversionSolutionWidget".
class SWI_MDI_InversionSolutionWidget : public QSplitter {
    Q_OBJECT
public:
    // The third object is kept and not used.
    SWI_MDI_InversionSolutionWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<SWI_Model>& model,
        const std::shared_ptr<SWI_DispersionCurveComputer>& computer);
    ~SWI_MDI_InversionSolutionWidget() override;

    // The CSV lines of a collection, in location-ID order: per solution
    // "Location,x,y,N,misfit", one line per layer (thickness, Vs, Vp times
    // `unitFactor`, density) and the half-space line "-9999,Vs,Vp,density".
    static std::vector<std::string> csv_lines(const SWI_Inversion_Results_Collection& collection, double unitFactor);

    bool m_constructing = true;
    ComboStringList* m_solutions = nullptr;
    ComboStringList* m_plot_type = nullptr;
    ComboStringList* m_velocity_layer = nullptr;
    ComboStringList* m_thickness_layer = nullptr;
    ComboStringList* m_mouse_action = nullptr;
    QCheckBox* m_cb_sources = nullptr;
    QCheckBox* m_cb_stations = nullptr;
    QCheckBox* m_cb_locations = nullptr;
    Painter_CompositeWidget* m_map = nullptr;
    Painter_ColorHistogram_BoxWidget* m_histogram = nullptr;
    Painter_CompositeWidget* m_profile = nullptr;
    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<SWI_Model> m_model;
    std::shared_ptr<SWI_DispersionCurveComputer> m_computer;
    QLineEdit* m_le_smooth = nullptr;
    QLineEdit* m_le_outlier = nullptr;
    std::shared_ptr<SWI_Inversion_Results_Collection> m_collection;
    std::shared_ptr<MouseClickUIH> m_map_click;
    std::shared_ptr<KeyClickUIH> m_map_key;
    std::shared_ptr<LineDragUIH> m_map_drag;
    std::shared_ptr<MouseMoveUIH> m_map_move;
    std::shared_ptr<PolyLineUIH> m_polyline;
    std::shared_ptr<MouseClickUIH> m_profile_click;
    std::shared_ptr<MouseMoveUIH> m_profile_move;
    std::shared_ptr<Line> m_line;

Q_SIGNALS:
    void irc_changed();

public Q_SLOTS:
    void edit_clip();
    void edit_polygon();
    void edit_smooth();
    void polygon_clear();
    void handleProfileClick(UIH* sender);
    void handleProfileMove(UIH* sender);
    void handleMapClick(UIH* sender);
    void handleMapMove(UIH* sender);
    void handleMapLineDrag(UIH* sender);
    void handleKeyMapClick(UIH* sender);
    void handlePolyLine(UIH* sender);
    void handle_message();
    void load_uih();
    void handle_new_line();
    void handle_overlay();
    void reload_solutions();
    void reload_overlay();
    void load_inversion();
    void reload_plot();
    void export_to_csv();
    void clone_solution();

private:
    double unit_factor() const;
    bool has_solutions() const;
    // The collection's grids at a cell of `cell` u.
    void rebuild_grids(SWI_Inversion_Results_Collection& collection, double cell);
    bool profile_point(double& x, double& y) const;
};

}  // namespace Tarnwick
