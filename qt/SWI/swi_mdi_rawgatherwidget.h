#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>

namespace Tarnwick {

class Program_Merge;
class SWI_DispersionCurveComputer;
class SWI_Model;
class Gather;

// The raw gather of the active location. Its gather display comes later; it keeps the
// gather the main window prepared.
class SWI_MDI_RawGatherWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    SWI_MDI_RawGatherWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<SWI_Model>& model);
    ~SWI_MDI_RawGatherWidget() override;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<SWI_Model> m_model;
    // The prepared gather handed over by the main window.
    std::shared_ptr<Gather> m_gather;
    // Times the gather was handed over.
    int m_modified_count = 0;

public Q_SLOTS:
    // Reads "Message" of the model's message record; no code is handled yet.
    void handle_message();
    void handle_active_gather_modified();
};

}  // namespace Tarnwick
