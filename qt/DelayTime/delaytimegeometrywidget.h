#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>

namespace Tarnwick {

class ColorLabel;
class DelayTimeGeometryAnalysis;
class Gather;
class Model_DT;
class Program_Merge;

// The geometry check of the shot or station of a picking window's gather
// against a delay-time model: where the picks say the point lies. The
// window hands it a copy of each new gather and the model of its flow; the
// error estimate is recomputed on request. This build shows the state of the
// last estimate only.
class DelayTimeGeometryWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    explicit DelayTimeGeometryWidget(const std::shared_ptr<Program_Merge>& merge);
    ~DelayTimeGeometryWidget() override;

    // Keeps a copy of the gather (none for a null one); with `recompute` the
    // errors are estimated again.
    void setGather(const std::shared_ptr<Gather>& gather, bool recompute);
    // The model of the flow, also handed to the analysis; may be null.
    void setModel(const std::shared_ptr<Model_DT>& model);

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Gather> m_gather;
    std::shared_ptr<Model_DT> m_model;
    std::shared_ptr<DelayTimeGeometryAnalysis> m_analysis;
    ColorLabel* m_status = nullptr;
    // How many estimates ran the analysis.
    int m_computeCount = 0;

public Q_SLOTS:
    // With a gather and a model: the analysis runs on them.
    void recomputeError();
    void moveToPredictedLocation();
};

}  // namespace Tarnwick
