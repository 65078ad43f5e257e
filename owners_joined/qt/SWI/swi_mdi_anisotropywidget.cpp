/*
 * Studies how phase velocity changes with azimuth at one frequency and draws the mean velocity and
 * the fitted anisotropy as two maps. compute() checks the limits and the grid size, deals the
 * picked locations to worker threads that write velocities per azimuth into the picks, and joins
 * them before it grids those velocities. Alternating fits then turn the azimuth grids into a
 * direction and a magnitude for each cell. The maps share one origin, size and cell spacing, and
 * reload_plot() redraws them from the stored grids without a new study.
 */
#include "qt/SWI/swi_mdi_anisotropywidget.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_model.h"
#include "data/SWI/swi_settings.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/polygon.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_array2d.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/SWI/swi_renderables.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLineEdit>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <system_error>

namespace Tarnwick {

namespace {
constexpr const char* kSource = "qt/SWI/swi_mdi_anisotropywidget";
// Cells taken on each side of the centre: 7 + 1 + 7 gives the 15-cell width of the fit window.
constexpr int32_t kHalfWindow = 7;

// A copy of exactly nx x ny cells (the interpolator raises small sides).
std::shared_ptr<Array_Float_2D> fitted(const std::shared_ptr<Array_Float_2D>& source, int32_t nx, int32_t ny)
{
    // A null source gives the new array back unfilled. Otherwise the source must cover at least nx
    // x ny cells, and whatever lies beyond them is dropped.
    auto out = std::make_shared<Array_Float_2D>(nx, ny);
    if (!source) return out;
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j) out->m_data[i][j] = source->get(i, j);
    out->minmax_stale = true;
    return out;
}

QString shortest(double v) { return QString::number(v, 'g', 6); }

// The unit words of the labels: the model's units (feet without a model).
QString lengthUnit(const std::shared_ptr<SWI_Model>& model)
{
    return !model || model->isFeet() ? "(ft)" : "(m)";
}
QString speedUnit(const std::shared_ptr<SWI_Model>& model)
{
    return !model || model->isFeet() ? "(ft/sec)" : "(m/sec)";
}
}  // namespace

SWI_MDI_AnisotropyWidget::SWI_MDI_AnisotropyWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<SWI_Model>& model, const std::shared_ptr<SWI_DispersionCurveComputer>& computer)
    : QSplitter(Qt::Horizontal), m_merge(merge), m_model(model), m_computer(computer)
{
    setObjectName("SWI_MDI_AnisotropyWidget");
    // Filling the list and setting a check box can fire signals that lead to reload_plot(). The
    // flag makes it and load_uih() return until the constructor has finished.
    m_constructing = true;
    m_worker = &SWI_MDI_AnisotropyWidget::run_task;
    // The thread gets its own copy of the worker but only a reference to the task, so the task
    // must stay in place until the thread is joined. compute() keeps to this by joining before it
    // clears its tasks.
    m_start_task = [this](AnisotropyTask& task) {
        return std::thread([worker = m_worker, &task] {
            if (worker) worker(task);
        });
    };

    auto* left = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* grid = left->addGridLayoutWidget(0, 3, 3);
    grid->addLabelLeft("Analysis options", 0, 1);
    m_frequency_list = grid->addLabeledComboStringList("Frequency", 1);
    const QString length = lengthUnit(m_model);
    const QString speed = speedUnit(m_model);
    m_min_velocity = grid->addLabeledLineEdit("Minimum phase velocity " + speed, "200", 2);
    m_max_velocity = grid->addLabeledLineEdit("Maximum phase velocity " + speed, "6000", 3);
    m_min_wavelength = grid->addLabeledLineEdit("Minimum wavelength " + length, "40", 4);
    m_max_wavelength = grid->addLabeledLineEdit("Maximum wavelength " + length, "2000", 5);
    m_min_offset = grid->addLabeledLineEdit("Minimum offset " + length, "0", 6);
    m_max_offset = grid->addLabeledLineEdit("Maximum offset " + length, "1000", 7);
    // The limits the study computes with, refused under their labels while
    // they do not read or lie outside their ranges.
    checkNumberOnAccept(m_min_velocity, "Minimum phase velocity " + speed, 0.0, 100000.0);
    checkNumberOnAccept(m_max_velocity, "Maximum phase velocity " + speed, 0.0, 100000.0);
    checkNumberOnAccept(m_min_wavelength, "Minimum wavelength " + length, 5.0, 100000.0);
    checkNumberOnAccept(m_max_wavelength, "Maximum wavelength " + length, 5.0, 100000.0);
    checkNumberOnAccept(m_min_offset, "Minimum offset " + length, 0.0, 100000.0);
    checkNumberOnAccept(m_max_offset, "Maximum offset " + length, 10.0, 100000.0);
    // The lower bound is worked out from the minimum field each time the lambda is called: a
    // minimum offset of 200 asks for a maximum of at least 210.
    checkAtLeastOnAccept(
        m_max_offset, "Maximum offset " + length, [this] { return acceptedNumber(m_min_offset) + 10.0; },
        QStringLiteral("the minimum offset plus 10"));
    grid->addPushButton("Compute anisotropy at selected frequency", 8, 1, this, SLOT(compute()));
    grid->addLabel(, 9, 1);
    grid->addLabelLeft("Display options", 10, 1);
    m_show_sources = grid->addCheckBox("Show sources", 11, 1, this, SLOT(reload_plot()));
    m_show_stations = grid->addCheckBox("Show stations", 12, 1, this, SLOT(reload_plot()));
    m_show_picked = grid->addCheckBox("Show picked locations", 13, 1, this, SLOT(reload_plot()));
    m_show_picked->setChecked(true);
    left->addStretch(10);
    // Choosing another frequency only redraws. The maps and their labels keep the frequency of the
    // last study until compute() runs again.
    connect(m_frequency_list, &ComboStringList::currentChanged, this, &SWI_MDI_AnisotropyWidget::reload_plot);

    auto* right = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    right->setMinimumWidth(300);
    m_velocity_plot = new Painter_CompositeWidget(nullptr, false, true, 10010, 4);
    m_velocity_plot->placeWidgets();
    right->addWidget(m_velocity_plot, 10);
    m_magnitude_plot = new Painter_CompositeWidget(nullptr, false, true, 103010, 4);
    m_magnitude_plot->placeWidgets();
    right->addWidget(m_magnitude_plot, 10);
    addWidget(left);
    addWidget(right);
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);

    m_mouse_move = std::make_shared<MouseMoveUIH>();
    connect(m_mouse_move.get(), &UIH::userEvent, this, &SWI_MDI_AnisotropyWidget::handleMapMove);

    const SWI_Settings& settings = SWI_Settings::instance();
    QStringList frequencies;
    // The cast cuts each frequency down to hundredths instead of rounding it: with a step of
    // 0.125, entry 1 becomes 12.5, then 12, and is listed as 0.120000. compute() reads this text
    // back, so the study uses the shortened value.
    for (int32_t i = 0; i < settings.frequency_count; ++i)
        frequencies << QString::asprintf("%f", static_cast<int>(i * 100 * settings.frequency_step) * 0.01);
    m_frequency_list->setStrings(frequencies);
    m_constructing = false;
}

SWI_MDI_AnisotropyWidget::~SWI_MDI_AnisotropyWidget() = default;

// Derives the grid from the locations alone. Each one widens the bounds by a cell on every side,
// so a single location spans two cell sizes and gives trunc(2) + 1 = 3 cells per axis, with the
// location in the middle one.
SWI_MDI_AnisotropyWidget::GridGeometry SWI_MDI_AnisotropyWidget::grid_geometry(const SWI_Model& model)
{
    GridGeometry g;
    Bounds bx, by;
    for (const auto& [id, info] : model.MapShotGatherInfo) {
        if (!info) continue;
        bx.update(info->x - kCellSize);
        bx.update(info->x + kCellSize);
        by.update(info->y - kCellSize);
        by.update(info->y + kCellSize);
    }
    // Without locations both valid and tooLarge stay unset, which compute() treats differently
    // from a grid that is too large: the study still runs, but no map is made.
    if (!bx.valid || !by.valid) return g;
    // Counted in double first: far-apart coordinates overflow an int.
    const double fx = std::trunc((bx.max - bx.min) / kCellSize) + 1.0;
    const double fy = std::trunc((by.max - by.min) / kCellSize) + 1.0;
    // The side tests are written as negated comparisons so that a NaN, for which every comparison
    // is false, is refused too. Passing them also keeps the later casts to int32_t in range.
    if (!(fx <= SWI_Settings::kMaxGridSide) || !(fy <= SWI_Settings::kMaxGridSide) ||
        fx * fy > SWI_Settings::kMaxGridCells) {
        g.tooLarge = true;
        g.refusal = QStringLiteral("The locations span %1 x %2 cells of %3 (at most %4 along each axis and %5 in all): grid not made. A location far from the others, such as one left at (0, 0), widens the grid.")
                        .arg(QString::number(fx, 'f', 0), QString::number(fy, 'f', 0), shortest(kCellSize),
                             shortest(SWI_Settings::kMaxGridSide), QString::number(SWI_Settings::kMaxGridCells, 'f', 0));
        return g;
    }
    g.valid = true;
    g.nx = static_cast<int32_t>(fx);
    g.ny = static_cast<int32_t>(fy);
    g.x0 = bx.min;
    g.y0 = by.min;
    return g;
}

// Deals the ids out in turn: five ids a to e over two lists give {a, c, e} and {b, d}. A count
// below 1 is raised to 1, which keeps the modulo from dividing by zero, and lists without ids
// remain as empty ones.
std::vector<std::vector<int64_t>> SWI_MDI_AnisotropyWidget::deal(const std::vector<int64_t>& ids, int32_t count)
{
    std::vector<std::vector<int64_t>> out(static_cast<size_t>(std::max(1, count)));
    for (size_t j = 0; j < ids.size(); ++j) out[j % out.size()].push_back(ids[j]);
    return out;
}

// Copies the limits out of the widgets on the calling thread, so the workers never touch a widget.
void SWI_MDI_AnisotropyWidget::read_limits(AnisotropyTask& task)
{
    task.min_velocity = acceptedNumber(m_min_velocity);
    task.max_velocity = acceptedNumber(m_max_velocity);
    task.min_wavelength = acceptedNumber(m_min_wavelength);
    task.max_wavelength = acceptedNumber(m_max_wavelength);
    task.min_offset = acceptedNumber(m_min_offset);
    task.max_offset = acceptedNumber(m_max_offset);
}

// Worker body, run on several threads at once over one shared model. The computer is local to the
// call and skipped belongs to the task, so neither needs a lock; the picks are written without
// one, which relies on no id being dealt to two tasks.
void SWI_MDI_AnisotropyWidget::run_task(AnisotropyTask& task)
{
    if (!task.model) return;
    SWI_DispersionCurveComputer computer;
    const int32_t count = static_cast<int32_t>(task.ids.size());
    for (int32_t n = 0; n < count; ++n) {
        const int64_t id = task.ids[static_cast<size_t>(n)];
        if (task.index == 0 && n % 10 == 0)
            std::cout << "SWI_MDI_AnisotropyWidget::compute() " << " n " << n << " of " << count << std::endl;
        const auto shot = task.model->supergather(id);
        // find() leaves the shared map unchanged for a missing id, whereas operator[] would insert
        // an entry while other threads read.
        const auto found = task.model->MapShotPicks.find(id);
        const auto picks = found == task.model->MapShotPicks.end() ? nullptr : found->second;
        if (!shot || !shot->gather || !picks) {
            ++task.skipped;
            continue;
        }
        auto traces = shot->gather->subset("Trace", "Offset", task.min_offset, task.max_offset, true);
        if (!traces) {
            ++task.skipped;
            continue;
        }
        computer.set_gather(traces);
        computer.compute(task.min_velocity, task.max_velocity, task.min_wavelength, task.max_wavelength, 600,
                         task.min_frequency, task.max_frequency, false, 0, 0.01);
        // The angle is 45 degrees in radians, about 0.7854, the same unit as the azimuths. The
        // outcome is stored with the picks, where compute() later reads sector_velocities.
        computer.anisotropy_study(picks, task.azimuths, 45 * 3.1416 / 180, false);
    }
}

void SWI_MDI_AnisotropyWidget::compute()
{
    if (!m_model) return;
    // A refused limit studies nothing and leaves the maps as they are.
    if (!fieldsAccepted(this)) return;
    const double f = m_frequency_list->currentText().toDouble();
    // The grid follows from the locations alone: one that does not fit is
    // refused before the study writes anything into the picks.
    const GridGeometry geometry = grid_geometry(*m_model);
    if (geometry.tooLarge) {
        AskUser::instance().critical(this, QStringLiteral("Cannot compute anisotropy"), geometry.refusal);
        return;
    }
    std::vector<int64_t> ids;
    m_model->supergathers_with_pick_at(f, ids);
    std::cout << "SWI_MDI_AnisotropyWidget::compute() 1" << std::endl;
    // Gives 18 azimuths, 0 to 170 degrees in radians. 180 is left out because the fitted cos(2x)
    // has the same value there as at 0.
    m_azimuths.clear();
    for (int k = 0; k * 10 < 180; ++k) m_azimuths.push_back(k * 10 * 3.1416 / 180);
    m_azimuth_count = static_cast<int32_t>(m_azimuths.size());
    std::cout << "SWI_MDI_AnisotropyWidget::compute() 2" << std::endl;

    // Sized once and not resized while threads run, since each thread holds a reference to its
    // element.
    std::vector<AnisotropyTask> tasks(kTasks);
    const auto dealt = deal(ids, kTasks);
    for (int32_t t = 0; t < kTasks; ++t) {
        AnisotropyTask& task = tasks[static_cast<size_t>(t)];
        task.index = t;
        task.model = m_model;
        task.azimuths = m_azimuths;
        task.min_frequency = f - 2.0;
        task.max_frequency = f + 2.0;
        read_limits(task);
        task.ids = dealt[static_cast<size_t>(t)];
    }
    std::cout << "SWI_MDI_AnisotropyWidget::compute() 3" << std::endl;

    // A worker that cannot start runs here once the others are done, so the
    // results do not depend on how many threads the system gave.
    std::vector<std::thread> threads;
    std::vector<AnisotropyTask*> unstarted;
    for (auto& task : tasks) {
        try {
            threads.push_back(m_start_task ? m_start_task(task) : std::thread());
        } catch (const std::system_error&) {
            unstarted.push_back(&task);
        }
    }
    // A default-constructed thread is not joinable, and join() on it would throw.
    for (auto& thread : threads)
        if (thread.joinable()) thread.join();
    if (!unstarted.empty()) {
        VELMORA_REPORT("Anisotropy: " + std::to_string(unstarted.size()) +
                       " worker threads could not be started; their work ran on the calling thread");
        for (AnisotropyTask* task : unstarted)
            if (m_worker) m_worker(*task);
    }
    // The counters are read only after every worker has ended.
    int32_t skipped = 0;
    for (const auto& task : tasks) skipped += task.skipped;
    if (skipped > 0)
        VELMORA_REPORT("Anisotropy: " + std::to_string(skipped) + " studied locations had no gather or picks and were skipped");
    std::cout << "SWI_MDI_AnisotropyWidget::compute() 4" << std::endl;

    // Without locations the grid bounds would be invalid.
    if (!geometry.valid) return;
    // Past the last early return. Storing frequency and geometry only now keeps them matched to
    // the maps on screen whenever compute() stops sooner.
    m_frequency = f;
    m_cell_size = kCellSize;
    m_nx = geometry.nx;
    m_ny = geometry.ny;
    m_x0 = geometry.x0;
    m_y0 = geometry.y0;

    std::vector<std::shared_ptr<Interpolator_EmptyGrid>> interpolators;
    for (int32_t k = 0; k < m_azimuth_count; ++k) interpolators.push_back(Interpolator_EmptyGrid::create(m_nx, m_ny, true));
    int64_t added = 0, chosen = 0, gridded = 0;
    bool first = true;
    for (const auto& task : tasks) {
        for (const int64_t id : task.ids) {
            const auto found = m_model->MapShotPicks.find(id);
            const auto info = m_model->MapShotGatherInfo.find(id);
            if (found == m_model->MapShotPicks.end() || !found->second || info == m_model->MapShotGatherInfo.end() ||
                !info->second)
                continue;
            std::shared_ptr<SWI_Pick> best;
            double distance = 1e30;
            // Takes the pick nearest in frequency. The strict comparison keeps the first on a tie:
            // for f = 10, a pick at 9.5 stays ahead of a later one at 10.5.
            for (const auto& p : found->second->picks) {
                if (!p) continue;
                const double d = std::fabs(p->frequency - f);
                if (d < distance) {
                    distance = d;
                    best = p;
                }
            }
            if (!best) continue;
            ++chosen;
            // The loop below indexes one velocity per azimuth, so a pick with a list of another
            // length is left out. It still counts in chosen but not in gridded.
            if (static_cast<int32_t>(best->sector_velocities.size()) != m_azimuth_count) continue;
            ++gridded;
            // Adding 0.5 before the cast rounds to the nearest cell, as the origin lies below
            // every location: 2.4 cells from the origin gives 2, and 2.6 gives 3.
            const int32_t ix = static_cast<int32_t>((info->second->x - m_x0) / kCellSize + 0.5);
            const int32_t iy = static_cast<int32_t>((info->second->y - m_y0) / kCellSize + 0.5);
            for (int32_t k = 0; k < m_azimuth_count; ++k) {
                const double v = best->sector_velocities[static_cast<size_t>(k)];
                if (first)
                    std::cout << "SWI_MDI_AnisotropyWidget::compute()  " << " ix " << ix << " iy " << iy << " v " << v
                              << " AzimuthList.size() " << m_azimuth_count << std::endl;
                // Values of 100 or less are not passed on as data for the cell.
                if (v > 100.0) {
                    interpolators[static_cast<size_t>(k)]->add(ix, iy, static_cast<float>(v), 1.0f);
                    ++added;
                }
            }
            first = false;
        }
    }
    std::cout << "SWI_MDI_AnisotropyWidget::compute()  " << " count " << added << " count1 " << chosen << " count2 "
              << gridded << std::endl;

    m_azimuth_grids.clear();
    for (int32_t k = 0; k < m_azimuth_count; ++k)
        m_azimuth_grids.push_back(fitted(interpolators[static_cast<size_t>(k)]->compute(20, false), m_nx, m_ny));
    std::cout << "SWI_MDI_AnisotropyWidget::compute() 6" << std::endl;
    // Only cells inside the polygon feed the second interpolation, so values outside it no longer
    // rest on the first gridding there.
    if (m_merge && m_merge->polygon_valid()) {
        const auto polygon = m_merge->polygon();
        for (auto& azimuthGrid : m_azimuth_grids) {
            auto cut = Interpolator_EmptyGrid::create(m_nx, m_ny, true);
            for (int32_t i = 0; i < m_nx; ++i)
                for (int32_t j = 0; j < m_ny; ++j)
                    if (polygon->isInside(m_x0 + kCellSize * i, m_y0 + kCellSize * j))
                        cut->add(i, j, azimuthGrid->m_data[i][j], 1.0f);
            azimuthGrid->copy_from(fitted(cut->compute(20, false), m_nx, m_ny));
        }
    }
    // Smoothing comes after the cut, so it cannot carry velocities from outside the polygon
    // inward.
    for (auto& azimuthGrid : m_azimuth_grids) azimuthGrid->smooth(3);
    tasks.clear();
    std::cout << "SWI_MDI_AnisotropyWidget::compute() 7" << std::endl;

    m_mean = std::make_shared<Array_Float_2D>(m_nx, m_ny);
    m_direction = std::make_shared<Array_Float_2D>(m_nx, m_ny);
    m_magnitude = std::make_shared<Array_Float_2D>(m_nx, m_ny);
    for (int32_t i = 0; i < m_nx; ++i) {
        for (int32_t j = 0; j < m_ny; ++j) {
            double sum = 0.0;
            for (const auto& g : m_azimuth_grids) sum += g->m_data[i][j];
            const double mean = m_azimuth_count > 0 ? sum / m_azimuth_count : 0.0;
            m_mean->m_data[i][j] = static_cast<float>(mean);
            // Starts at 3 percent of the mean, such as 30 for 1000. A zero start would make every
            // direction score the same in the first direction fit, because the magnitude
            // multiplies the cosine there.
            m_magnitude->m_data[i][j] = static_cast<float>(0.03 * mean);
            m_direction->m_data[i][j] = 0.0f;
        }
    }
    m_mean->minmax_stale = m_magnitude->minmax_stale = m_direction->minmax_stale = true;
    // Each fit holds the other's result fixed, so the second round repeats both with better inputs
    // than the starting guess. The direction has to come first because the magnitude fit needs it.
    compute_az();
    compute_mag();
    compute_az();
    compute_mag();
    // The direction stays unsmoothed: angles here wrap at 180 degrees, and a plain average of 175
    // and 5 would give 90.
    m_mean->smooth(2);
    m_magnitude->smooth(2);
    m_mean->minmax_stale = m_magnitude->minmax_stale = true;
    std::cout << "SWI_MDI_AnisotropyWidget::compute() 8" << std::endl;
    std::cout << "VelocityAverage" << " min " << m_mean->min() << "   max " << m_mean->max() << std::endl;
    reload_plot();
}

// Updates m_direction with the magnitude held fixed; compute_mag() does the reverse.
void SWI_MDI_AnisotropyWidget::compute_az() { fit_cells(true); }

void SWI_MDI_AnisotropyWidget::compute_mag() { fit_cells(false); }

// Both fits score a cell's candidates over its 15 x 15 neighbourhood. The
// candidates form the innermost loop, so the misfits of all candidates are
// accumulated side by side.
void SWI_MDI_AnisotropyWidget::fit_cells(bool direction)
{
    if (!m_mean || !m_direction || !m_magnitude || m_azimuth_count < 1 ||
        static_cast<int32_t>(m_azimuth_grids.size()) != m_azimuth_count)
        return;
    const int32_t nx = m_nx, ny = m_ny, nk = m_azimuth_count;
    // There are about 36 directions and about 40 amplitudes. The amplitude loop stops at this
    // limit, but the direction list has no such cap: a 3 degree step would give 60 entries and
    // overrun the rows, so the stride must grow with it.
    constexpr int32_t kStride = 48;  // room for every candidate count, padded
    // Velocities per cell, azimuths innermost.
    std::vector<float> v(static_cast<size_t>(nx) * ny * nk);
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j)
            for (int32_t k = 0; k < nk; ++k)
                v[(static_cast<size_t>(i) * ny + j) * nk + k] = m_azimuth_grids[static_cast<size_t>(k)]->m_data[i][j];

    // Direction candidates, accumulated as the search steps them.
    std::vector<double> phis;
    // Half a turn covers every direction, since cos(2x) repeats after pi.
    for (double phi = 0.0; phi < 3.14159; phi += 5 * 3.14159 / 180) phis.push_back(phi);
    const int32_t nphi = static_cast<int32_t>(phis.size());
    // Direction fit: cos(2 (theta_k - phi_c)) at [k][c]. Magnitude fit: the
    // cosines of each cell's own direction at [cell][k].
    std::vector<float> cosines;
    if (direction) {
        // The columns past the last direction stay zero, so the scoring loops can run over the
        // full stride. The final choice looks only at the first candidates entries.
        cosines.assign(static_cast<size_t>(nk) * kStride, 0.0f);
        for (int32_t k = 0; k < nk; ++k)
            for (int32_t c = 0; c < nphi; ++c)
                cosines[static_cast<size_t>(k) * kStride + c] =
                    static_cast<float>(std::cos(2 * (m_azimuths[static_cast<size_t>(k)] - phis[static_cast<size_t>(c)])));
    } else {
        cosines.resize(static_cast<size_t>(nx) * ny * nk);
        for (int32_t i = 0; i < nx; ++i)
            for (int32_t j = 0; j < ny; ++j)
                for (int32_t k = 0; k < nk; ++k)
                    cosines[(static_cast<size_t>(i) * ny + j) * nk + k] =
                        static_cast<float>(std::cos(2 * (m_azimuths[static_cast<size_t>(k)] - m_direction->m_data[i][j])));
    }

    alignas(64) float misfit[kStride];
    alignas(64) float local[kStride];
    alignas(64) float amplitude[kStride];
    const char* label = direction ? "SWI_MDI_AnisotropyWidget::compute_az() " : "SWI_MDI_AnisotropyWidget::compute_mag() ";
    // Neither fit reads its own new values from neighbouring cells: the grid being written enters
    // only as a cell's own fallback. The order in which cells are visited therefore does not
    // change the result.
    for (int32_t i = 0; i < nx; ++i) {
        for (int32_t j = 0; j < ny; ++j) {
            int32_t candidates = nphi;
            if (!direction) {
                // The amplitudes run from 0 up to 20 percent of the cell's mean in steps of a
                // fortieth: a mean of 1000 gives a limit of 200 and the values 0, 5, 10 up to 195.
                // A mean of zero or less gives no candidates.
                const double limit = 0.2 * m_mean->m_data[i][j];
                candidates = 0;
                for (double a = 0.0; a < limit && candidates < kStride; a += 0.025 * limit)
                    amplitude[candidates++] = static_cast<float>(a);
                std::fill(amplitude + candidates, amplitude + kStride, 0.0f);
                if (candidates == 0) continue;  // the magnitude stays
            }
            std::fill(misfit, misfit + kStride, 0.0f);
            for (int32_t a = std::max(0, i - kHalfWindow); a <= std::min(nx - 1, i + kHalfWindow); ++a) {
                for (int32_t b = std::max(0, j - kHalfWindow); b <= std::min(ny - 1, j + kHalfWindow); ++b) {
                    // The weight falls with the distance in cells: 1/2 at the centre, 1/3 for a
                    // direct neighbour and 1/16 in a full window's corner.
                    const float w = 1.0f / static_cast<float>(std::abs(i - a) + std::abs(j - b) + 2);
                    const size_t cell = static_cast<size_t>(a) * ny + b;
                    const float* vk = &v[cell * nk];
                    const float mean = m_mean->m_data[a][b];
                    std::fill(local, local + kStride, 0.0f);
                    if (direction) {
                        const float mag = m_magnitude->m_data[a][b];
                        for (int32_t k = 0; k < nk; ++k) {
                            // The model is mean + magnitude * cos(2 (azimuth - direction)), and
                            // the misfit is its absolute difference from v. With mean 1000,
                            // magnitude 30, cosine 1 and v 1030, d is -30 and the misfit 0.
                            const float d = mean - vk[k];
                            const float* ck = &cosines[static_cast<size_t>(k) * kStride];
                            for (int32_t c = 0; c < kStride; ++c) local[c] += std::fabs(mag * ck[c] + d);
                        }
                    } else {
                        const float* ck = &cosines[cell * nk];
                        for (int32_t k = 0; k < nk; ++k) {
                            const float d = mean - vk[k];
                            const float cs = ck[k];
                            for (int32_t c = 0; c < kStride; ++c) local[c] += std::fabs(amplitude[c] * cs + d);
                        }
                    }
                    for (int32_t c = 0; c < kStride; ++c) misfit[c] += w * local[c];
                }
            }
            double best = 1e20;
            // Kept when no candidate scores below 1e20, as happens when the misfits are NaN: the
            // direction falls back to 0 and the magnitude to its previous value.
            float chosen = direction ? 0.0f : m_magnitude->m_data[i][j];
            for (int32_t c = 0; c < candidates; ++c) {
                // On a tie the first candidate stays, which is the smallest angle or amplitude.
                if (misfit[c] < best) {
                    best = misfit[c];
                    chosen = direction ? static_cast<float>(phis[static_cast<size_t>(c)]) : amplitude[c];
                }
            }
            (direction ? m_direction : m_magnitude)->m_data[i][j] = chosen;
        }
        if (i % 10 == 0) std::cout << label << " ix " << i << " of " << nx << std::endl;
    }
    m_direction->minmax_stale = m_magnitude->minmax_stale = true;
}

void SWI_MDI_AnisotropyWidget::handleMapMove(UIH*) {}

void SWI_MDI_AnisotropyWidget::handle_message() {}

void SWI_MDI_AnisotropyWidget::load_uih()
{
    if (m_constructing) return;
    for (Painter_CompositeWidget* plot : {m_velocity_plot, m_magnitude_plot}) {
        // Clearing first keeps repeated calls from adding the shared handler twice.
        plot->resetUIHs();
        plot->addUIH(m_mouse_move);
    }
}

void SWI_MDI_AnisotropyWidget::reload_plot()
{
    // Before the first completed study there are no grids, so toggling a display option draws
    // nothing.
    if (m_constructing || !m_mean || !m_magnitude) return;
    std::cout << "reload_plot VelocityAverage" << " min " << m_mean->min() << "   max " << m_mean->max() << std::endl;
    for (Painter_CompositeWidget* plot : {m_velocity_plot, m_magnitude_plot}) {
        plot->m_plot->clearRenderables();
        plot->clearRenderables();
        plot->m_showTopLabel = true;
        plot->placeWidgets();
    }
    m_velocity_plot->addRenderable(std::make_shared<PR_Array2D>(m_mean, m_x0, m_y0, kCellSize, kCellSize), 1000);
    auto magnitude = std::make_shared<PR_Array2D>(m_magnitude, m_x0, m_y0, kCellSize, kCellSize);
    // The direction grid is attached to the magnitude map, so one renderable shows both fit
    // results.
    magnitude->m_angles = m_direction;
    magnitude->m_vectors = true;
    m_magnitude_plot->addRenderable(magnitude, 1000);
    const QString speed = speedUnit(m_model);
    label_setText_blue(m_velocity_plot->m_topLabel, "Phase velocity " + speed + " at frequency " + shortest(m_frequency));
    label_setText_blue(m_magnitude_plot->m_topLabel,
                       "Anisotropy magnitude " + speed + " at frequency " + shortest(m_frequency));
    if (m_show_picked->isChecked() && m_model) {
        auto picked = std::make_shared<SWI_ShotPickLocations_PR>();
        picked->m_model = m_model;
        picked->m_color = QColor(0, 0, 0);
        picked->m_symbolSize = 3;
        picked->m_showActiveGather = false;
        m_velocity_plot->addOverlay(picked, 1000);
    }
    // Draws the table's points in one fixed colour on the velocity map only; a null table adds
    // nothing.
    const auto addTable = [this](const std::shared_ptr<const Table>& table) {
        if (!table) return;
        auto points = std::make_shared<PR_Table>(table);
        points->m_xColumn = "Easting";
        points->m_yColumn = "Northing";
        points->m_colorColumn = "Elevation";
        points->m_colorByColumn = false;
        points->m_color = QColor(0, 0, 0);
        points->m_symbolSize = 3;
        m_velocity_plot->addRenderable(points, 0);
    };
    if (m_merge && m_show_sources->isChecked()) addTable(m_merge->shot_table());
    if (m_merge && m_show_stations->isChecked()) addTable(m_merge->station_table());
    // Runs last, once both plots hold everything they are to show.
    for (Painter_CompositeWidget* plot : {m_velocity_plot, m_magnitude_plot}) {
        plot->setScaleMethod_0();
        plot->mooz();
    }
}

}  // namespace Tarnwick
