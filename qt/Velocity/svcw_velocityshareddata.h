#pragma once

#include "qt/Shared/simpletable.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>

class QCheckBox;

namespace Tarnwick {

class ActionIntegralPicker;
class Array_Float_2D;
class Gather;

// The velocity analysis state of one velocity picker panel, shared by the
// panel, its three columns and the action-integral debugger: the analysis
// gather and its timing, the picking, automatic-update and semblance options
// (read from the panel's tabs when used), and the semblance panels (trial by
// sample). GUI thread only.
class SVCW_VelocitySharedData : public QObject {
public:
    SVCW_VelocitySharedData();
    ~SVCW_VelocitySharedData() override;

    // Makes the panel and its pass panel anew (zero-filled) unless they are
    // already `trials` by `samples`.
    static void panels_fit(std::shared_ptr<Array_Float_2D>& panel, std::shared_ptr<Array_Float_2D>& pass,
                           int32_t trials, int32_t samples);

    int m_time_min = 0;
    int m_time_max = 3000;
    double m_offset_min = 0.0;
    double m_offset_max = 13000.0;
    std::shared_ptr<Gather> m_gather;
    float m_start_time = 0.0f;
    float m_sample_interval = 0.0f;
    int m_sample_count = 0;
    std::shared_ptr<Gather> m_gather_moveout;
    std::shared_ptr<Gather> m_gather_display;

    double m_pick_separation = 60.0;
    double m_analysis_window = 200.0;
    bool m_offset_weighting = false;
    bool m_super_gather = false;
    // Placed in the panel's "Trace headers" tab, which then owns it.
    QPointer<SimpleTableView> m_trace_header_view;
    QCheckBox* m_track_trace_headers = nullptr;

    int m_update_loop_count = 6;
    double m_auto_stretch_mute = 30.0;
    bool m_auto_user_offset_mute = false;
    double m_eta_update_time_min = 600.0;
    double m_eta_update_time_max = 600.0;
    double m_vel_update_time_min = 600.0;
    double m_vel_update_time_max = 600.0;
    double m_picked_time_interval = 100.0;
    double m_vel_update_increment = 100.0;
    double m_eta_update_increment = 0.02;
    bool m_force_positive_eta = false;
    double m_xcorr_window = 200.0;
    double m_veta_time = -9999.0;

    int m_mute_method = 0;
    double m_stretch_mute = 30.0;
    int m_ab_mode = 0;
    bool m_ab_semblance = false;
    bool m_xcorr_semblance = false;
    bool m_offset_weight = false;
    bool m_simple_count = false;
    double m_eta_min_offset_percent = 0.0;
    double m_eta_min = -0.3;
    double m_eta_max = 0.3;
    int m_eta_count = 150;
    int m_eta_window = 15;
    double m_vel_min_offset_percent = 0.0;
    double m_vel_min = 1000.0;
    double m_vel_max = 20000.0;
    int m_vel_count = 160;
    int m_vel_window = 17;

    std::shared_ptr<Array_Float_2D> m_eta_semblance;
    std::shared_ptr<Array_Float_2D> m_eta_semblance_pass;
    std::shared_ptr<Array_Float_2D> m_vel_semblance;
    std::shared_ptr<Array_Float_2D> m_vel_semblance_pass;

    std::shared_ptr<ActionIntegralPicker> m_action_integral_picker;
};

}  // namespace Tarnwick
