#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>

namespace Tarnwick {

class DataStore;
class Program_Merge;

// The options of the stacked volumes of a merge's statics fields, in the
// modal dialog "Stack generation options"; OK starts the batch job
// "VolumeStacker". This build offers no options yet: the job gets the merge
// and an empty list of statics columns.
class StackVolumeWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    explicit StackVolumeWidget(const std::shared_ptr<Program_Merge>& merge);

    // The dialog for the merge; on OK `start_job`, then the user's defaults
    // are saved. Cancel starts and saves nothing.
    static void execDialog(const std::shared_ptr<Program_Merge>& merge);
    // Fills the job record and starts the job.
    void start_job();

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<DataStore> m_options;
};

}  // namespace Tarnwick
