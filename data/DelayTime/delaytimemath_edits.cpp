// DelayTimeMath: the Model-menu edits of the near-surface layers. Each sets
// the weathering velocity or the first refractor's elevation and lets the
// other follow through the thickness and weathering-velocity computations.
#include "data/DelayTime/delaytimemath.h"

#include "data/DelayTime/delaytime_strings.h"
#include "data/DelayTime/model_dt.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/table.h"

#include <iostream>

namespace Tarnwick {

namespace {

// Builds the column name of quantity `key` for layer `n`: 0 is the weathering layer and 1 the
// first refractor, the two layers these edits work on.
std::string name(int32_t key, int32_t n) { return DT_Strings::instance().name(key, n); }

// The weathering velocity held within the fractions of V1, then the
// refractor elevations recomputed from it; false when a column could not be
// stored.
[[nodiscard]] bool settle(Model_DT& model, double lower, double upper)
{
    // The velocity must come first, since the elevations are computed from it, and a failed store
    // skips them. With fractions 0.1 and 0.9, a row with V1 = 2000 keeps V0 between 200 and 1800.
    return model.model_computeWeatheringVelocity(lower, upper) && model.computeElevations();
}

// The result is that of saving the description; a model without a data store skips the flag but
// still saves.
[[nodiscard]] bool markClean(Model_DT& model)
{
    if (auto d = model.dataStore()) d->value_set_bool("ModelDirty", false);
    return model.description_save();
}

// model_prep's answer; `stored` false when a column it repaired could not
// be stored.
bool prepared(const std::shared_ptr<DelayTimeMath>& math, const std::shared_ptr<Model_DT>& model, bool& stored)
{
    // Set here because a null `math` or `model` ends the test below before model_prep runs;
    // callers return `stored`, so that case counts as no write failure.
    stored = true;
    return math && model && math->model_prep(model, &stored);
}

}  // namespace

bool DelayTimeMath::setV0_Shortcut(const std::shared_ptr<DelayTimeMath>& math, const std::shared_ptr<Model_DT>& model,
                                   double v0, double radius)
{
    bool stored = true;
    if (!prepared(math, model, stored)) {
        std::cout << "DelayTimeMath::setV0_Shortcut (model_prep(dt) == false)" << std::endl;
        return stored;
    }
    // The chain stops at its first failure, and columns already written stay changed. Smoothing
    // moves the refractor away from what `v0` implied, so settle recomputes V0 row by row; the
    // final values can differ from the `v0` passed in.
    return model->geom_assignColumn(name(DT_Strings::kVelocity, 0), v0) && model->computeElevations() &&
           model->grid_smooth(name(DT_Strings::kElevation, 1), radius) && settle(*model, kEditLowerFraction, kEditUpperFraction) &&
           markClean(*model);
}

bool DelayTimeMath::setV1_Percent(const std::shared_ptr<DelayTimeMath>& math, const std::shared_ptr<Model_DT>& model,
                                  double percent, double radius)
{
    bool stored = true;
    if (!prepared(math, model, stored)) return stored;
    const std::string v0 = name(DT_Strings::kVelocity, 0);
    const std::string v1 = name(DT_Strings::kVelocity, 1);
    for (const auto& t : {model->table_shot(), model->table_station()}) {
        if (!t) continue;
        t->column_add(v0, ColumnType::Double);
        t->column_add(v1, ColumnType::Double);
        // The percentage becomes a plain factor: 40 gives 0.4.
        t->column_multiply(v1, v0, percent * 0.01);
    }
    return model->computeElevations() && model->grid_smooth(name(DT_Strings::kElevation, 1), radius) &&
           settle(*model, kEditLowerFraction, kEditUpperFraction) && markClean(*model);
}

bool DelayTimeMath::compressZ1(const std::shared_ptr<DelayTimeMath>& math, const std::shared_ptr<Model_DT>& model,
                               double factor)
{
    bool stored = true;
    if (!prepared(math, model, stored)) return stored;
    const std::string e1 = name(DT_Strings::kElevation, 1);
    // With no refractor elevation there is nothing to compress, and since no write failed the
    // answer is true.
    if (!model->geom_hasColumn(e1)) return true;
    if (!model->geom_compressLinear(e1, factor)) return true;
    return settle(*model, kEditLowerFraction, kEditUpperFraction);
}

bool DelayTimeMath::setZ1_Constant(const std::shared_ptr<DelayTimeMath>& math, const std::shared_ptr<Model_DT>& model,
                                   double elevation, double minFraction, double maxFraction)
{
    // Checked here because the fractions are written through `math` before prepared() tests it.
    if (!math) return true;
    // Set ahead of model_prep, and they stay in the context afterwards even when it refuses the
    // model.
    math->m_minFraction = minFraction;
    math->m_maxFraction = maxFraction;
    bool stored = true;
    if (!prepared(math, model, stored)) return stored;
    const std::string e1 = name(DT_Strings::kElevation, 1);
    // The first settle can move rows off the constant elevation where a fraction limits V0.
    // Smoothing changes the elevations again, so a second settle brings V0 back in step with them.
    return model->geom_resetColumn(e1, elevation) && settle(*model, minFraction, maxFraction) &&
           model->grid_smooth(e1, 300.0) && settle(*model, minFraction, maxFraction) && markClean(*model);
}

bool DelayTimeMath::model_hybrid(const std::shared_ptr<DelayTimeMath>& math, const std::shared_ptr<Model_DT>& model,
                                 double v0, double depth, double percent, double radius)
{
    bool stored = true;
    if (!prepared(math, model, stored)) return stored;
    const std::string e1 = name(DT_Strings::kElevation, 1);
    // Starts from the surface and goes down by `depth`: a surface at 120 with depth 15 puts the
    // refractor at 105.
    if (!model->geom_copyColumn("Elevation", e1) || !model->geom_setColumn(e1, -depth) ||
        !model->grid_smooth(e1, radius))
        return false;
    // The surface-parallel refractor, held back while the delay-time one is
    // made in its place.
    if (!model->grid_CreateFromTables(e1, -99999.0f, 99999.0f, 0)) return true;
    // Cloned because the same grid name is built again below, and the blend needs both surfaces at
    // once.
    const std::shared_ptr<Array_Float_2D> parallel = model->grid_get(e1)->clone();

    // Overwrites the same elevation column, now from `v0` and the delay times.
    if (!model->geom_assignColumn(name(DT_Strings::kVelocity, 0), v0) || !model->computeElevations() ||
        !model->grid_smooth(e1, radius))
        return false;
    if (!model->grid_CreateFromTables(e1, -99999.0f, 99999.0f, 0)) return true;
    auto blended = model->grid_get(e1);
    // Weight of the delay-time surface: at 25 percent, 100 there and 80 on the parallel one blend
    // to 25 + 60 = 85.
    const float w = static_cast<float>(percent * 0.01);
    // Both grids are indexed with the bounds of `blended`, so `parallel` must be at least that
    // large.
    for (int32_t i = 0; i < blended->length1; ++i)
        for (int32_t j = 0; j < blended->length2; ++j)
            blended->set(i, j, w * blended->get(i, j) + (1.0f - w) * parallel->get(i, j));
    // A table the grid cannot fill (reported) keeps its column; the column
    // is stored once for both tables.
    model->grid_CopyToTable(e1, -9999.0f, model->table_shot(), false);
    model->grid_CopyToTable(e1, -9999.0f, model->table_station(), false);
    // The blended elevations are stored before settle derives V0 from them and recomputes the
    // elevations.
    return model->geom_saveColumn(e1) && settle(*model, kEditLowerFraction, kEditUpperFraction);
}

bool DelayTimeMath::shiftZ1(const std::shared_ptr<DelayTimeMath>& math, const std::shared_ptr<Model_DT>& model,
                            double shift)
{
    bool stored = true;
    if (!prepared(math, model, stored)) return stored;
    const std::string e1 = name(DT_Strings::kElevation, 1);
    if (!model->geom_hasColumn(e1)) return true;
    // Same call that takes `-depth` in setZ1, so a positive shift raises the refractor.
    return model->geom_setColumn(e1, shift) && settle(*model, kEditLowerFraction, kEditUpperFraction);
}

bool DelayTimeMath::setZ1(const std::shared_ptr<DelayTimeMath>& math, const std::shared_ptr<Model_DT>& model,
                          double depth, double radius, double minFraction, double maxFraction)
{
    if (!math) return true;
    math->m_minFraction = minFraction;
    math->m_maxFraction = maxFraction;
    bool stored = true;
    if (!prepared(math, model, stored)) return stored;
    const std::string e1 = name(DT_Strings::kElevation, 1);
    // Settled on both sides of the smoothing, as in setZ1_Constant, but with the caller's radius.
    return model->geom_copyColumn("Elevation", e1) && model->geom_setColumn(e1, -depth) &&
           settle(*model, minFraction, maxFraction) && model->grid_smooth(e1, radius) &&
           settle(*model, minFraction, maxFraction) && markClean(*model);
}

}  // namespace Tarnwick
