#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>
#include <vector>

namespace Tarnwick {

class ComboStringList;
class Location;
class Program_Merge;

// A small panel keeping a model kind ("VNS", "Delay time") and a model per
// row, with two further choices per row that nothing fills yet; it draws
// nothing. No window builds it.
class LocationProfileWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    static constexpr int kRows = 2;

    explicit LocationProfileWidget(const std::shared_ptr<Program_Merge>& merge);
    ~LocationProfileWidget() override;

    std::shared_ptr<Program_Merge> m_merge;
    int m_rowCount = kRows;
    bool m_busy = false;
    std::vector<std::shared_ptr<Location>> m_locations;
    std::vector<ComboStringList*> m_kinds;
    std::vector<ComboStringList*> m_models;
    std::vector<ComboStringList*> m_extraA;
    std::vector<ComboStringList*> m_extraB;

public Q_SLOTS:
    void handleModelType(int index);
    void reloadAll();
    void reloadPlots() {}
};

}  // namespace Tarnwick
