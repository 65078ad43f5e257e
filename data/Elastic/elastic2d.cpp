/*
 * Holds a list of depth nodes and reads one property at a depth by linear interpolation between
 * the first two neighbours that enclose it, which relies on depths increasing down the list.
 */
#include "data/Elastic/elastic2d.h"

#include "data/Shared/errorreporter.h"

namespace Tarnwick {

namespace {

const char* kSource = "data/Elastic/elastic2d";

}  // namespace

Elastic2D_NodeDefinition::Elastic2D_NodeDefinition(int32_t n)
{
    for (int32_t i = 0; i < n; ++i) nodes.push_back(std::make_shared<Elastic2D_Node>());
}

double Elastic2D_NodeDefinition::value_at_depth(int32_t column, double depth) const
{
    if (column < 0 || column > 3) {
        VELMORA_REPORT("att");
        return 1.0;
    }
    if (nodes.empty()) return 0.0;
    const size_t c = static_cast<size_t>(column);
    if (depth < 0.1) return nodes.front()->value[c];
    if (depth >= nodes.back()->value[0]) return nodes.back()->value[c];
    for (size_t i = 1; i < nodes.size(); ++i) {
        const Elastic2D_Node& a = *nodes[i - 1];
        const Elastic2D_Node& b = *nodes[i];
        if (a.value[0] <= depth && depth <= b.value[0]) {
            const double span = b.value[0] - a.value[0];
            // Two nodes at the same depth would otherwise divide by zero.
            if (span == 0.0) return a.value[c];
            // With 200 at depth 10 and 300 at depth 20, depth 15 gives 250.
            return (b.value[c] - a.value[c]) * (depth - a.value[0]) / span + a.value[c];
        }
    }
    return nodes.back()->value[c];
}

}  // namespace Tarnwick
