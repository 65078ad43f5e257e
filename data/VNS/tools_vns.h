#pragma once

#include <memory>

namespace Tarnwick {

class Array_Float_1D;

// The VNS model tools: free operations on a model (or on its inputs).
namespace Tools_VNS {

// Node depths below the top of a column: with n entries (nothing for n < 3),
// depth[0] = 0, intervals growing linearly so that the last is r = max(1,
// ratio) times the first, and depth[n - 1] = max(10, totalDepth).
void depth_ratio(const std::shared_ptr<Array_Float_1D>& depths, double ratio, double totalDepth);

}  // namespace Tools_VNS

}  // namespace Tarnwick
