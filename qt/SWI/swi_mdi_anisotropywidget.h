#pragma once

#include <QSplitter>

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QCheckBox;
class QLineEdit;

namespace Tarnwick {

class Array_Float_2D;
class ComboStringList;
class MouseMoveUIH;
class Painter_CompositeWidget;
class Program_Merge;
class SWI_DispersionCurveComputer;
class SWI_Model;
class UIH;

// The work of one anisotropy worker: the location ids dealt to it and the
// analysis limits. `skipped` counts the ids the worker found no gather for.
struct AnisotropyTask {
    int32_t index = 0;
    std::shared_ptr<SWI_Model> model;
    std::vector<int64_t> ids;
    std::vector<double> azimuths;
    double min_frequency = 0.0;
    double max_frequency = 0.0;
    double min_velocity = 0.0;
    double max_velocity = 0.0;
    double min_wavelength = 0.0;
    double max_wavelength = 0.0;
    double min_offset = 0.0;
    double max_offset = 0.0;
    int32_t skipped = 0;
};

// Azimuthal variation of the surface-wave phase velocity at one frequency:
// every location picked at that frequency is restudied in 18 directions by
// its own worker (a fixed 30 of them), each direction's velocities are
// gridded on 200-unit cells, and every cell is fitted with
// v(theta) = mean + magnitude * cos(2 (theta - direction)). Two maps show the
// mean and the magnitude with strokes along the fast direction. Nothing is
// saved. GUI thread only; compute() blocks it until every worker is joined.
class SWI_MDI_AnisotropyWidget : public QSplitter {
    Q_OBJECT
public:
    // Starts one task's worker; the thread it returns is joined (a thread
    // that is not joinable is taken as work already done). May throw
    // std::system_error when no thread can be started: `m_worker` then runs
    // that task on the calling thread after the others are joined.
    using TaskStarter = std::function<std::thread(AnisotropyTask&)>;
    using TaskWorker = std::function<void(AnisotropyTask&)>;

    static constexpr int32_t kTasks = 30;
    static constexpr double kCellSize = 200.0;

    // The third argument is kept and not used.
    SWI_MDI_AnisotropyWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<SWI_Model>& model,
        const std::shared_ptr<SWI_DispersionCurveComputer>& computer);
    ~SWI_MDI_AnisotropyWidget() override;

    // The worker: restudies every id of the task on a dispersion computer of
    // its own, writing the per-azimuth velocities into the model's picks.
    static void run_task(AnisotropyTask& task);
    // Deals the ids round robin over `count` tasks (position j to task j mod count).
    static std::vector<std::vector<int64_t>> deal(const std::vector<int64_t>& ids, int32_t count);

    // The map grid of 200-unit cells over every location of the model, each
    // widened by one cell a side. Not valid without locations; too large
    // (with the text the user is shown) past the surface-wave grid cap.
    struct GridGeometry {
        bool valid = false;
        bool tooLarge = false;
        QString refusal;
        int32_t nx = 0;
        int32_t ny = 0;
        double x0 = 0.0;
        double y0 = 0.0;
    };
    static GridGeometry grid_geometry(const SWI_Model& model);

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<SWI_Model> m_model;
    std::shared_ptr<SWI_DispersionCurveComputer> m_computer;
    bool m_constructing = true;
    QCheckBox* m_show_sources = nullptr;
    QCheckBox* m_show_stations = nullptr;
    QCheckBox* m_show_picked = nullptr;
    ComboStringList* m_frequency_list = nullptr;
    QLineEdit* m_min_offset = nullptr;
    QLineEdit* m_max_offset = nullptr;
    QLineEdit* m_min_velocity = nullptr;
    QLineEdit* m_max_velocity = nullptr;
    QLineEdit* m_min_wavelength = nullptr;
    QLineEdit* m_max_wavelength = nullptr;
    double m_frequency = 0.0;
    double m_cell_size = kCellSize;
    int32_t m_nx = 0;
    int32_t m_ny = 0;
    double m_x0 = 0.0;
    double m_y0 = 0.0;
    int32_t m_azimuth_count = 0;
    std::vector<double> m_azimuths;
    std::vector<std::shared_ptr<Array_Float_2D>> m_azimuth_grids;
    std::shared_ptr<Array_Float_2D> m_mean;
    std::shared_ptr<Array_Float_2D> m_direction;
    std::shared_ptr<Array_Float_2D> m_magnitude;
    Painter_CompositeWidget* m_velocity_plot = nullptr;
    Painter_CompositeWidget* m_magnitude_plot = nullptr;
    std::shared_ptr<MouseMoveUIH> m_mouse_move;
    // The work of one task (run_task) and how its thread is started (a
    // std::thread running m_worker).
    TaskWorker m_worker;
    TaskStarter m_start_task;

public Q_SLOTS:
    // The study at the selected frequency. A limit that does not read or lies
    // outside its range is refused under its label, as typed, and nothing is
    // studied.
    void compute();
    void compute_mag();
    void compute_az();
    void handleMapMove(UIH* sender);
    void load_uih();
    void handle_message();
    void reload_plot();

private:
    void read_limits(AnisotropyTask& task);
    // One fitting pass over every cell: the direction (true) or the magnitude.
    void fit_cells(bool direction);
};

}  // namespace Tarnwick
