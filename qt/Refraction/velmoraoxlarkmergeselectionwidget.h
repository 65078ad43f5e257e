#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <QList>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace Tarnwick {

class ComboStringList;
class GridLayoutWidget;

// The merges of every data root that hold seismic and a moveout trend with
// at least one usable location, one row each, with the pick version, offset
// range and weight to train a network picker with. Built once from the
// folders on disk; the owner reads the row lists (one entry per row, in row
// order). GUI thread only.
class VelmoraOxlarkMergeSelectionWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    VelmoraOxlarkMergeSelectionWidget();
    ~VelmoraOxlarkMergeSelectionWidget() override;

    // The pick versions every row offers, the first current.
    static QStringList pickVersions();

    // One entry per checked row, in row order: data root, merge, pick
    // column, minimum offset, maximum offset and weight, joined by commas as
    // shown or typed.
    QStringList selected_merges() const;

    static constexpr int kColumnSelected = 0;
    static constexpr int kColumnMerge = 1;
    static constexpr int kColumnTraceCount = 2;
    static constexpr int kColumnShotCount = 3;
    static constexpr int kColumnMinOffset = 4;
    static constexpr int kColumnMaxOffset = 5;
    static constexpr int kColumnPick = 6;
    static constexpr int kColumnWeight = 7;
    static constexpr int kColumnPath = 8;

    GridLayoutWidget* m_grid = nullptr;
    int m_nextRow = 0;
    QList<QCheckBox*> m_selected;
    QList<QLineEdit*> m_minOffset;
    QList<QLineEdit*> m_maxOffset;
    QList<QLineEdit*> m_weight;
    QList<QLabel*> m_mergeLabel;
    QList<QLabel*> m_pathLabel;
    QList<QLabel*> m_shotCount;
    QList<QLabel*> m_traceCount;
    QList<ComboStringList*> m_pick;

private:
    void addRow(const std::string& root, const std::string& merge, int64_t traces, int64_t shots);
};

}  // namespace Tarnwick
