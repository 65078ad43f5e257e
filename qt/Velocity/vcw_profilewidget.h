#pragma once

// The section panel of the velocity comparison window: both volumes along
// one inline or crossline, their difference and the vertical travel times
// from the surface down to a reference elevation along the section.

#include "qt/Velocity/vcw_childwidget.h"

#include <cstdint>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace Tarnwick {

class Array_Bool_1D;
class Array_Bool_2D;
class Array_Float_1D;
class Array_Float_2D;
class MouseClickUIH;
class MouseMoveUIH;
class Painter_HorizontalWidgets;
class ScreenCapper;
class UIH;

class VCW_ProfileWidget : public VCW_ChildWidget {
    Q_OBJECT
public:
    // The side-by-side flag is not used by this panel.
    VCW_ProfileWidget(bool sideBySide, int number, std::shared_ptr<VCW_SharedData> data);
    ~VCW_ProfileWidget() override;

    // One time per column in ms from the surface down to the reference
    // elevation h, summing the section's samples (0 for a column that is not
    // valid or has fewer than two samples).
    static std::vector<double> travel_times_to_elevation(double h, double top, double dz,
                                                         const std::shared_ptr<Array_Float_1D>& surface,
                                                         const std::shared_ptr<Array_Float_2D>& values,
                                                         const std::shared_ptr<Array_Bool_1D>& columns);

    // One volume's section of the last reload.
    struct Section {
        std::shared_ptr<Array_Float_2D> values;
        std::shared_ptr<Array_Bool_2D> valid;
        std::shared_ptr<Array_Bool_1D> columns;
        std::shared_ptr<Array_Float_1D> surface;
        std::vector<double> times;
        bool present = false;
    };

    bool m_busy = true;
    bool m_hasData = false;
    QComboBox* m_comboPlane = nullptr;
    QLineEdit* m_editLine = nullptr;
    QLabel* m_labelRange = nullptr;
    QRadioButton* m_radioMove = nullptr;
    QRadioButton* m_radioClick = nullptr;
    QCheckBox* m_checkDifference = nullptr;
    Painter_HorizontalWidgets* m_rows = nullptr;
    std::shared_ptr<MouseClickUIH> m_clickUIH;
    std::shared_ptr<MouseMoveUIH> m_moveUIH;
    int32_t m_inline = 0;
    int32_t m_crossline = 0;
    double m_origin = 0.0;
    double m_top = 0.0;
    double m_dz = 1.0;
    double m_clickElevation = 0.0;
    double m_moveElevation = 0.0;
    Section m_section1;
    Section m_section2;
    std::shared_ptr<ScreenCapper> m_screenCapper;

public Q_SLOTS:
    void handle_plane();
    void handle_ic();
    void handle_display();
    void handle_data_changed();
    void lock_range();
    void handle_mouse_move();
    void handle_mouse_click();
    void reload();
    void reload_time();
    void handleMap_MouseClick(UIH* sender);
    void handleMap_MouseMove(UIH* sender);

private:
    bool inlinePlane() const;
};

}  // namespace Tarnwick
