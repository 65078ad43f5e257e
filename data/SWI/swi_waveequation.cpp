/*
 * Fits the e2d_vs profile of an elastic model so that dispersion picked from its synthetic records
 * approaches the observed picks. update builds a table of frequencies, then, on successively finer
 * depth nodes, perturbs the profile, measures the error and steps downhill. Each measurement is
 * apply_nodes followed by evaluate_error, which runs the model, has compute_dispersion make the
 * image and picks it at the table's frequencies. The table, m_error_update and
 * particle_motion->done carry state between these calls, so their order matters.
 */
#include "data/SWI/swi_waveequation.h"

#include "data/Elastic/elastic2d.h"
#include "data/Gather/gather.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_particlemotionanalysis.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/table.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

// Stands in as the velocity when a run gives no image. Against an observed 800 the residual is
// 10799, a very poor score.
constexpr double kNoPick = -9999.0;
// The frequency margin of the table, a single-precision 0.3.
constexpr double kMargin = static_cast<double>(0.3f);

}  // namespace

SWI_WaveEquation::SWI_WaveEquation()
    : dispersion(std::make_shared<SWI_DispersionCurveComputer>()),
      particle_motion(std::make_shared<SWI_ParticleMotionAnalysis>()),
      modelled_picks(std::make_shared<SWI_PickList>()),
      observed_picks(std::make_shared<SWI_PickList>()),
      table(std::make_shared<Table>("Inversion", 0))
{
    for (const char* name : {"F", "V1", "V2", "Err"}) table->column_add(name, ColumnType::Double);
}

SWI_WaveEquation::~SWI_WaveEquation() = default;

// Mode 1 favours both ends of the table: five rows weigh 1, 0.67, 0.5, 0.67, 1. Mode 2 falls from
// the first row: 1, 0.67, 0.5, 0.4, 0.33. The + 2.0 keeps the divisor above zero.
double SWI_WaveEquation::row_weight(int32_t mode, int32_t i, int32_t n)
{
    if (mode == 1) return 2.0 / (std::min(i, n - 1 - i) + 2.0);
    if (mode == 2) return 2.0 / (i + 2.0);
    return 1.0;
}

// Empties the table first, so an early return leaves no rows and update stops. Frequencies come
// from the modelled picks, which evaluate_error later clears, relying on the table alone.
void SWI_WaveEquation::build_inversion_table()
{
    table->set_row_count(0);
    observed_curve.clear();
    if (!modelled_picks || modelled_picks->picks.empty() || !observed_picks) return;
    for (const auto& p : observed_picks->picks)
        if (p && p->mode == 0) observed_curve.add(p->frequency, p->velocity);
    if (observed_curve.m_points.empty()) return;
    const double low = observed_curve.m_minX - kMargin;
    const double high = observed_curve.m_maxX + kMargin;
    const int32_t cF = table->column_index("F", -1);
    const int32_t cV1 = table->column_index("V1", -1);
    const int32_t cV2 = table->column_index("V2", -1);
    const int32_t cErr = table->column_index("Err", -1);
    for (const auto& p : modelled_picks->picks) {
        // Observed picks from 5 to 20 admit frequencies between about 4.7 and 20.3.
        if (!p || !(p->frequency > low && p->frequency < high)) continue;
        const auto row = static_cast<uint64_t>(table->addRow());
        const double observed = observed_curve.value(p->frequency);
        table->putDouble(row, cF, p->frequency);
        table->putDouble(row, cV1, p->velocity);
        table->putDouble(row, cV2, observed);
        table->putDouble(row, cErr, p->velocity - observed);
    }
}

// Source 1 gives the particle-motion residual, or the named gather when compute produced no
// result. Other positive sources prepare the analysis yet still return the named gather.
std::shared_ptr<Gather> SWI_WaveEquation::analysed_gather()
{
    if (!model) return nullptr;
    if (gather_source > 0 && !particle_motion->done) prepare_particle_motion();
    if (gather_source == 1 && particle_motion->done && particle_motion->result)
        return particle_motion->result->copy();
    return model->gather(gather_name)->copy();
}

void SWI_WaveEquation::prepare_particle_motion()
{
    if (!model) return;
    // Copies, because rescale overwrites the summed gathers and the model's own records must stay
    // as run.
    particle_motion->horizontal = model->gather("e2d_vx")->copy();
    particle_motion->vertical = model->gather("e2d_vz")->copy();
    particle_motion->summed_horizontal = model->gather("e2d_sum_vx")->copy();
    particle_motion->summed_vertical = model->gather("e2d_sum_vz")->copy();
    particle_motion->rescale();
    particle_motion->compute(window_length);
    particle_motion->done = true;
}

bool SWI_WaveEquation::compute_dispersion()
{
    if (!model) return false;
    std::shared_ptr<Gather> g = analysed_gather();
    if (use_override && override_gather) g = override_gather;
    if (!g) return false;
    // A copy: the computer normalises the samples it is given.
    const auto kept = g->subset("Trace", "Offset", offset_min, offset_max, true);
    dispersion->computed = false;
    dispersion->set_gather(kept);
    dispersion->compute(velocity_min, velocity_max, wavelength_min, wavelength_max, 200, 4.0, frequency_max, false,
                        0, 1.0);
    if (!dispersion->computed) return false;
    // Only the stacked rows hold values; the others are 0 and stay 0.
    for (const auto& image : {dispersion->image_fv, dispersion->image_fk}) {
        if (!image) continue;
        const int32_t last = std::min(dispersion->band_last, image->length1 - 1);
        for (int32_t j = std::max(dispersion->band_first, 0); j <= last; ++j) {
            float* row = image->m_data[j];
            // The signed root compresses amplitudes without changing sign or order, so a row's
            // peak stays in its column: 0.25 becomes 0.5 and -0.09 becomes -0.3.
            for (int32_t c = 0; c < image->length2; ++c)
                row[c] = row[c] < 0.0f ? -std::sqrt(-row[c]) : std::sqrt(row[c]);
        }
        image->minmax_stale = true;
    }
    return true;
}

void SWI_WaveEquation::evaluate_error()
{
    if (!model) return;
    model->resetWavefield();
    model->run();
    // The records are new, so the cached particle-motion result no longer belongs to them.
    particle_motion->done = false;
    const bool computed = compute_dispersion();
    modelled_picks->picks.clear();
    modelled_picks->update_interpolations();
    const int64_t n = table->row_count();
    const int32_t cF = table->column_index("F", -1);
    const int32_t cV1 = table->column_index("V1", -1);
    const int32_t cErr = table->column_index("Err", -1);
    double sum2 = 0.0;
    double sumAbs = 0.0;
    double W = 1e-6;
    for (int64_t i = 0; i < n; ++i) {
        const auto row = static_cast<uint64_t>(i);
        const double F = table->getDouble(row, cF);
        // The previous pick is the guess for this one, so picking follows the curve from run to
        // run.
        const double guess = table->getDouble(row, cV1);
        // Without an image of this run there is nothing to pick from.
        const double v = computed ? dispersion->pick_fv(F, guess) : kNoPick;
        table->putDouble(row, cV1, v);
        modelled_picks->add_pick(0, F, v);
        const double r = observed_curve.value(F) - v;
        const double g = row_weight(weight_mode, static_cast<int32_t>(i), static_cast<int32_t>(n));
        sumAbs += std::fabs(r) * g;
        sum2 += r * r * g;
        table->putDouble(row, cErr, r);
        W += g;
    }
    error_sum2 = sum2;
    // With weights of 1, residuals 10 and -30 give m_error_abs 20, a mean, and m_error_avg 31.6,
    // the root of the summed squares. An error_kind other than 0 or 1 leaves m_error_update
    // unchanged.
    m_error_abs = sumAbs / W;
    m_error_avg = std::sqrt(sum2);
    if (error_kind == 0)
        m_error_update = m_error_abs;
    else if (error_kind == 1)
        m_error_update = m_error_avg;
    ++evaluations;
}

std::vector<double> SWI_WaveEquation::sample_nodes(int32_t m) const
{
    std::vector<double> nodes(static_cast<size_t>(std::max(m, 0)), 0.0);
    if (!model || m < 1) return nodes;
    const auto profile = model->vs_profile();
    const int64_t length = std::min<int64_t>(static_cast<int64_t>(profile->length), model->nz);
    if (length < 1) return nodes;
    for (int32_t j = 0; j < m; ++j) {
        // Nodes spread evenly over nz_model: with 100 rows and m = 3 they fall at 0, 49.5 and 99,
        // the middle one averaging rows 49 and 50. Positions past the profile's end take its last
        // value.
        const double p = m > 1 ? static_cast<double>(j) * (model->nz_model - 1) / (m - 1) : 0.0;
        const int64_t i = std::min<int64_t>(std::max<int64_t>(static_cast<int64_t>(std::floor(p)), 0), length - 1);
        const double f = std::min(std::max(p - static_cast<double>(i), 0.0), 1.0);
        const int64_t next = std::min<int64_t>(i + 1, length - 1);
        nodes[static_cast<size_t>(j)] = (1.0 - f) * profile->m_data[i] + f * profile->m_data[next];
    }
    return nodes;
}

void SWI_WaveEquation::apply_nodes(const std::vector<double>& P)
{
    if (!model || P.empty()) return;
    const int32_t m = static_cast<int32_t>(P.size());
    const auto vs = model->array("e2d_vs");
    const double span = std::max(model->nz_model - 1, 1);
    for (int32_t z = 0; z < model->nz; ++z) {
        // Reverses the spacing of sample_nodes: with nz_model = 101 and three nodes, row 25 has q
        // = 0.5 and blends the first two equally. Rows below the last node keep its value.
        const double q = static_cast<double>(z) * (m - 1) / span;
        double value = P.back();
        if (q <= 1e-4) {
            value = P[0];
        } else {
            const int32_t i = static_cast<int32_t>(std::floor(q));
            if (i < m - 1) value = (q - i) * P[static_cast<size_t>(i) + 1] + (1.0 - (q - i)) * P[static_cast<size_t>(i)];
        }
        for (int32_t x = 0; x < model->nx; ++x) vs->m_data[x][z] = value;
    }
    if (smoothing_passes >= 1) vs->smooth3_rows(smoothing_passes);
    model->applyPoissonRatio(model->nu);
}

void SWI_WaveEquation::update()
{
    std::cout << "SWI_WaveEquation::update() - no CUDA" << std::endl;
    evaluations = 0;
    if (!model) return;
    build_inversion_table();
    if (table->row_count() < 2) return;
    int32_t m = 3;
    double K = 0.012;
    for (int32_t iter = 0; iter < outer_loops; ++iter) {
        model->copy_centre_vs_profile();
        std::vector<double> base = sample_nodes(m);
        std::vector<double> trial = base;
        std::vector<double> deriv(static_cast<size_t>(m), 0.0);
        // The unperturbed nodes are applied too, so E0 and the trial errors come from profiles
        // built the same way.
        apply_nodes(trial);
        evaluate_error();
        const double E0 = m_error_update;
        for (int32_t a = 0; a < m; ++a) {
            trial = base;
            trial[static_cast<size_t>(a)] = (1.0 + K) * base[static_cast<size_t>(a)];
            apply_nodes(trial);
            evaluate_error();
            // If raising node a by the fraction K turns an error of 20 into 19, d is -0.05. K is
            // not divided out, since the step below normalises by D.
            double d = E0 != 0.0 ? (m_error_update - E0) / E0 : 0.0;
            if (a == 0) d *= 2.0;
            deriv[static_cast<size_t>(a)] = d;
            std::cout << "SWI_Elastic2DWidget::single_iteration_vp() compute deriv  iter " << iter << " c " << a
                      << " initial_error " << E0 << " m_error_update " << m_error_update << " deriv " << d
                      << std::endl;
        }
        double D = 0.0;
        for (double d : deriv) D = std::max(D, std::fabs(d));
        // No usable direction (a perfect or failed start, flat or broken
        // derivatives): the base stays as it was.
        if (D > 0.0 && std::isfinite(D) && E0 != 0.0 && std::isfinite(E0)) {
            double prior = E0;
            for (int32_t loop = 1; loop <= 50; ++loop) {
                // The steepest node moves by the fraction K, the others in proportion, against the
                // sign of their derivative. With K = 0.012 and derivatives -0.05, 0.02, 0.01 the
                // factors are 1.012, 0.9952, 0.9976. Steps compound on the accepted base, without
                // measuring the derivatives again.
                for (int32_t i = 0; i < m; ++i)
                    trial[static_cast<size_t>(i)] =
                        (1.0 - deriv[static_cast<size_t>(i)] * K / D) * base[static_cast<size_t>(i)];
                apply_nodes(trial);
                evaluate_error();
                std::cout << "SWI_Elastic2DWidget::single_iteration_vp() steepest  iter " << iter << " num_loops "
                          << loop << " prior_error " << prior << " initial_error " << E0 << " m_error_avg "
                          << m_error_avg << " m_error_abs " << m_error_abs << std::endl;
                // Negated so that a NaN error ends the descent as well.
                if (!(m_error_update < prior)) break;
                base = trial;
                prior = m_error_update;
            }
        }
        // The model still holds the last trial, which may have been rejected, so the accepted
        // nodes are put back.
        apply_nodes(base);
        // Old nodes keep their depths and midpoints join them: 3, 5, 9 nodes, with K at 0.012,
        // 0.006, 0.003.
        m = 2 * m - 1;
        K /= 2.0;
    }
}

}  // namespace Tarnwick
