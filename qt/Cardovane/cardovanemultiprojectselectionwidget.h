#pragma once

#include "data/Shared/rootpath.h"
#include "qt/Shared/boxlayoutwidget.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace Tarnwick {

class ComboStringList;
class GridLayoutWidget;

// Every project of the sibling product's home folder (its BrellinHome) as one
// row: whether it has seismic, its trace count, whether its moveout trend is
// defined and whether the geometry CSV files of the chosen version exist,
// with a version and a pick column per project. Only rows that meet the
// requirements and whose CSV files exist can be ticked. The home folder is
// remembered under "BrellinHome" of the per-user defaults record. Rows are
// created on demand and never removed; rows beyond the projects of the last
// `reload` stay disabled and are never read out. GUI thread only.
class CardovaneMultiProjectSelectionWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    CardovaneMultiProjectSelectionWidget(bool requireSeismic, bool requireTrend, bool showOffsets,
                                         bool showWeight);
    ~CardovaneMultiProjectSelectionWidget() override;

    // One entry per ticked row, in row order: project folder, version, pick
    // column, then (when shown) the minimum and maximum offsets and the
    // weight, joined by commas as shown or typed.
    QStringList selected_projects() const;

    void add_row();
    void check_version(int row);

    // The listed projects' number (rows below it are in use).
    int projectCount() const { return static_cast<int>(m_folders.size()); }

    bool m_requireSeismic = true;
    bool m_requireTrend = true;
    bool m_showOffsets = true;
    bool m_showWeight = true;
    bool m_loading = true;
    RootPath m_home;
    RootPath m_projectsFolder;
    std::vector<std::string> m_folders;
    std::vector<std::string> m_names;
    std::vector<bool> m_eligible;

    QList<QCheckBox*> m_check;
    QList<QLineEdit*> m_minOffset;
    QList<QLineEdit*> m_maxOffset;
    QList<QLineEdit*> m_weight;
    QList<QLabel*> m_name;
    QList<QLabel*> m_seismic;
    QList<QLabel*> m_traceCount;
    QList<ComboStringList*> m_version;
    QList<ComboStringList*> m_pick;
    QList<QLabel*> m_csv;
    QList<QLabel*> m_trend;

    QLabel* m_status = nullptr;
    GridLayoutWidget* m_grid = nullptr;
    int m_nextRow = 1;

public Q_SLOTS:
    void reload();
    void select_brellin_home();
    void handle_version();

private:
    void setRowEnabled(int row, bool enabled);
};

}  // namespace Tarnwick
