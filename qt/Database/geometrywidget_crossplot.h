#pragma once

#include <QWidget>

#include <memory>

namespace Tarnwick {

class Program_Merge;

// The cross-plot of two geometry columns of a merge's shots and stations.
// This build shows its title only.
class GeometryWidget_Crossplot : public QWidget {
    Q_OBJECT
public:
    explicit GeometryWidget_Crossplot(const std::shared_ptr<Program_Merge>& merge);

    std::shared_ptr<Program_Merge> m_merge;
};

}  // namespace Tarnwick
