#pragma once

#include "data/Shared/rootpath.h"
#include "qt/Shared/boxlayoutwidget.h"

#include <memory>
#include <string>

class QCheckBox;
class QLineEdit;
class QTabWidget;

namespace Tarnwick {

class ColorLabel;
class ComboStringList;
class Painter_ColorHistogram_BoxWidget;
class Painter_CompositeWidget;
class SegyDictionary;
class SegyWidget_StackComparison;
class SimpleTableView;
class Table;

// The viewer of one residual statics solution folder: the shot and station
// solutions on a map coloured by a chosen column, the two solution tables,
// and the stacks before and after the statics side by side. A few difference
// columns are computed in memory; nothing is written. GUI thread only.
class ResidualStaticsSolutionWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    ResidualStaticsSolutionWidget();
    ~ResidualStaticsSolutionWidget() override;

    RootPath m_path;
    std::shared_ptr<SegyDictionary> m_dictionary;
    std::shared_ptr<Table> m_shotTable;
    std::shared_ptr<Table> m_stationTable;

    ColorLabel* m_pathLabel = nullptr;
    QTabWidget* m_tabs = nullptr;
    QCheckBox* m_chkShots = nullptr;
    QCheckBox* m_chkStations = nullptr;
    QLineEdit* m_leSymbolSize = nullptr;
    ComboStringList* m_comboColor = nullptr;
    Painter_CompositeWidget* m_plot = nullptr;
    Painter_ColorHistogram_BoxWidget* m_histogram = nullptr;
    SegyWidget_StackComparison* m_stacks = nullptr;
    SimpleTableView* m_shotView = nullptr;
    SimpleTableView* m_stationView = nullptr;

public Q_SLOTS:
    void reload_plot();
    void select_path();
};

}  // namespace Tarnwick
