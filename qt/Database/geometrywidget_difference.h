#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>

namespace Tarnwick {

class Model_ColumnWidget;
class Program_Merge;

// The "Column difference" panel: a column of one model against a column of
// another, each chosen with its own model selector.
class GeometryWidget_Difference : public BoxLayoutWidget {
    Q_OBJECT
public:
    explicit GeometryWidget_Difference(const std::shared_ptr<Program_Merge>& merge);
    ~GeometryWidget_Difference() override;

    std::shared_ptr<Program_Merge> m_merge;
    Model_ColumnWidget* m_columnA = nullptr;
    Model_ColumnWidget* m_columnB = nullptr;
};

}  // namespace Tarnwick
