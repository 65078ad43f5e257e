#pragma once

#include "qt/Shared/tools_qt.h"

#include <QWidget>

#include <memory>

namespace Tarnwick {

class DataStore;

// The surface-wave inversion main window, built from the launch's execution
// record ("Merge_Name", "VelmoraPath", "ModelName_SWI"). This build holds
// its frame only: the window names its tool and says that the tool is not
// part of this build yet. Object name "SWI_MainWIndow".
class SWI_MainWIndow : public QWidget {
public:
    SWI_MainWIndow(const std::shared_ptr<DataStore>& record, QWidget* parent) : QWidget(parent), m_record(record)
    {
        setObjectName("SWI_MainWIndow");
        Tools_Qt::placeholder_fill(this, "Surface Waveform Inversion");
    }

    std::shared_ptr<DataStore> m_record;
};

}  // namespace Tarnwick
