#pragma once

#include <QWidget>

#include <memory>

namespace Tarnwick {

class Program_Merge;

// The difference of two geometry columns of a merge's shots and stations on
// the map. This build shows its title only.
class GeometryWidget_Difference : public QWidget {
    Q_OBJECT
public:
    explicit GeometryWidget_Difference(const std::shared_ptr<Program_Merge>& merge);

    std::shared_ptr<Program_Merge> m_merge;
};

}  // namespace Tarnwick
