#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace Tarnwick {

class DataStore;
class FileSelectorWidget_Grid;
class Program_Merge;
class RootPath;

// The options of the stacked volumes of a merge's statics fields, in the
// modal dialog "Stack generation options": the SEG-Y input, its header map,
// the output folder, five numbers and one row per statics column of the
// shot tables of the merge's delay-time, AANS and VNS models. OK starts the
// batch job "VolumeStacker" with the ticked columns. The values live in the
// child record "stackvolume" of the user's defaults.
class StackVolumeWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    explicit StackVolumeWidget(const std::shared_ptr<Program_Merge>& merge);

    // The dialog for the merge; on OK `start_job`, then the user's defaults
    // are saved. Cancel starts and saves nothing.
    static void execDialog(const std::shared_ptr<Program_Merge>& merge);
    // Fills the job record and starts the job.
    void start_job();
    // One row per offered statics column of the model's shot table.
    void add_model_rows(const std::string& kind, const std::string& name, const RootPath& folder);

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<DataStore> m_options;
    FileSelectorWidget_Grid* m_dictFile = nullptr;
    FileSelectorWidget_Grid* m_segyFile = nullptr;
    FileSelectorWidget_Grid* m_outpath = nullptr;
    QLineEdit* m_minOff = nullptr;
    QLineEdit* m_maxOff = nullptr;
    QLineEdit* m_maxTime = nullptr;
    QLineEdit* m_sign = nullptr;
    QLineEdit* m_minFold = nullptr;
    GridLayoutWidget* m_staticsGrid = nullptr;
    std::vector<QCheckBox*> m_checks;
    std::vector<QLabel*> m_kinds;
    std::vector<QLabel*> m_names;
    std::vector<QLabel*> m_columns;
    bool m_elevationSeen = false;
    int m_row = 0;

public Q_SLOTS:
    void select_all();
    void unselect_all();
};

}  // namespace Tarnwick
