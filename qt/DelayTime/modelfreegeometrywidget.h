#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>

namespace Tarnwick {

class Gather;
class Program_Merge;

// The geometry check of a picking window's gather without a model. The
// window hands it a copy of each new gather; this build keeps the gather and
// counts the estimates asked for.
class ModelFreeGeometryWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    explicit ModelFreeGeometryWidget(const std::shared_ptr<Program_Merge>& merge);
    ~ModelFreeGeometryWidget() override;

    // Keeps a copy of the gather (none for a null one); with `recompute` the
    // errors are estimated again.
    void setGather(const std::shared_ptr<Gather>& gather, bool recompute);

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Gather> m_gather;
    int m_recomputeCount = 0;

public Q_SLOTS:
    void recomputeError();
    void moveToPredictedLocation();
};

}  // namespace Tarnwick
