#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Tarnwick {

// One depth node of an elastic model: depth, vp, vs, density.
class Elastic2D_Node {
public:
    double value[4] = {0.0, 0.0, 0.0, 0.0};

    double depth() const { return value[0]; }
    double vp() const { return value[1]; }
    double vs() const { return value[2]; }
    double density() const { return value[3]; }
};

// Depth nodes (depths increasing) from which an elastic model takes its
// velocities by depth.
class Elastic2D_NodeDefinition {
public:
    // n nodes of value 0 (n below 0 counts as 0).
    explicit Elastic2D_NodeDefinition(int32_t n);

    // Column 0 depth, 1 vp, 2 vs, 3 density, linear between the nodes around
    // the depth; above 0.1 the first node's value, at or past the last depth
    // (or without an enclosing pair) the last node's. Another column is
    // reported ("att") and gives 1; no nodes give 0.
    double value_at_depth(int32_t column, double depth) const;

    std::vector<std::shared_ptr<Elastic2D_Node>> nodes;
};

}  // namespace Tarnwick
