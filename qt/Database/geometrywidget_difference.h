#pragma once

#include <QWidget>

#include <memory>

namespace Tarnwick {

class Model_ColumnWidget;
class Program_Merge;

// The difference of two geometry columns of a merge's shots and stations on
// the map, each chosen with its own model selector (`m_columnA`,
// `m_columnB`). This build shows the two selectors only.
class GeometryWidget_Difference : public QWidget {
    Q_OBJECT
public:
    explicit GeometryWidget_Difference(const std::shared_ptr<Program_Merge>& merge);

    std::shared_ptr<Program_Merge> m_merge;
    Model_ColumnWidget* m_columnA = nullptr;
    Model_ColumnWidget* m_columnB = nullptr;
};

}  // namespace Tarnwick
