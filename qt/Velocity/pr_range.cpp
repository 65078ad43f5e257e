/*
 * Merges its own x and y ranges into the plot's bounds, leaving out a range that is not valid.
 */
#include "qt/Velocity/pr_range.h"

#include "data/Shared/bounds.h"

namespace Tarnwick {

PR_Range::PR_Range() : m_x(std::make_shared<Bounds>()), m_y(std::make_shared<Bounds>()) {}

PR_Range::~PR_Range() = default;

void PR_Range::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    if (x && m_x && m_x->valid) x->merge(m_x);
    if (y && m_y && m_y->valid) y->merge(m_y);
}

}  // namespace Tarnwick
