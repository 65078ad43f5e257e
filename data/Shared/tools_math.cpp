#include "data/Shared/tools_math.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/math.h"

namespace Tarnwick {

MathTools::MathTools()
    : m_gain1(std::make_shared<Array_Float_1D>(1000)),
      m_gain2(std::make_shared<Array_Float_1D>(1000)),
      m_gain3(std::make_shared<Array_Float_1D>(1000))
{
}

MathTools::~MathTools() = default;

void MathTools::plane_reset()
{
    m_n = m_sumV = m_sumU = m_sumW = m_sumVU = m_sumVW = m_sumUW = m_sumUU = m_sumWW = 0.0;
}

void MathTools::plane_add(double v, double u, double w)
{
    m_n += 1.0;
    m_sumV += v;
    m_sumU += u;
    m_sumW += w;
    m_sumVU += v * u;
    m_sumVW += v * w;
    m_sumUW += u * w;
    m_sumUU += u * u;
    m_sumWW += w * w;
}

bool MathTools::plane_solve()
{
    if (m_n < 2.5) return false;
    auto m = std::make_shared<Matrix>(3, 3);
    const double rows[3][3] = {{m_n, m_sumU, m_sumW}, {m_sumU, m_sumUU, m_sumUW}, {m_sumW, m_sumUW, m_sumWW}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m->set(i, j, rows[i][j]);
    auto rhs = std::make_shared<Matrix>(3, 1);
    rhs->set(0, 0, m_sumV);
    rhs->set(1, 0, m_sumVU);
    rhs->set(2, 0, m_sumVW);
    const auto x = m->solve(rhs);
    const bool solved = x->rowCount() == 3;
    m_c0 = solved ? x->get(0, 0) : 0.0;
    m_c1 = solved ? x->get(1, 0) : 0.0;
    m_c2 = solved ? x->get(2, 0) : 0.0;
    return true;
}

}  // namespace Tarnwick
