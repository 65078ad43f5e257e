/*
 * Connects the window for shot or station profiles of a VNS model to shared functions that do the
 * work on the members of this object. The methods mostly pass themselves on; what is particular to
 * VNS is the callback in reload(), which gives the entries their node elevations. The controls are
 * built before the first reload, which reads them.
 */
#include "qt/VNS/vnsprofilewidget2d.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/hdr.h"
#include "data/VNS/tomovns.h"
#include "qt/AANS/profilewidget2d_shared.h"
#include "qt/Graphics/pr_table_profile.h"
#include "qt/VNS/vnsprofilewidget2d_profile.h"

namespace Tarnwick {

VNSProfileWidget2D::VNSProfileWidget2D(const std::shared_ptr<Program_Merge>& merge,
                                       const std::shared_ptr<TomoVNS>& model, const std::string& modelName,
                                       const std::string& tableName)
    : ProfileWidget2D_Window(), ProfileWidget2D_Members(merge, model, modelName, tableName)
{
    setObjectName(QStringLiteral("VNSProfileWidget2D"));
    profileWidget2D_build(*this);
    reload();
}

VNSProfileWidget2D::~VNSProfileWidget2D() = default;

void VNSProfileWidget2D::reload_table_data()
{
    profileWidget2D_reloadTableData(*this, "VNSProfileWidget2D::reload_table_data()");
}

void VNSProfileWidget2D::reloadCombo()
{
    profileWidget2D_reloadCombo(*this);
}

void VNSProfileWidget2D::reload()
{
    profileWidget2D_reload(*this, [this](int r, PR_VNS_Table_Profile&) {
        // Each column between its own node elevations.
        const auto nodeZ = m_arrays.find(Hdr::NodeZ);
        // Without node elevations the columns have no vertical position, so false is returned
        // before any entry is touched.
        if (nodeZ == m_arrays.end() || !nodeZ->second) return false;
        for (const auto& e : m_profiles[r]->m_entries) {
            const int32_t n = static_cast<int32_t>(e->m_values->length);
            // The array is replaced only when its length no longer matches the values, and is
            // otherwise overwritten in place.
            if (!e->m_nodeZ || e->m_nodeZ->length != e->m_values->length)
                e->m_nodeZ = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n));
            // Row m_row of NodeZ holds this entry's elevations, one per node. Positions outside
            // the array become 0: with 50 values and 40 nodes, k = 40 to 49 are set to 0.
            for (int32_t k = 0; k < n; ++k)
                e->m_nodeZ->m_data[k] = e->m_row < nodeZ->second->length1 && k < nodeZ->second->length2
                                            ? nodeZ->second->get(static_cast<int32_t>(e->m_row), k)
                                            : 0.0f;
        }
        return true;
    });
}

void VNSProfileWidget2D::handleUIH_MouseMove(UIH*)
{
    profileWidget2D_mouseMove(*this);
}

}  // namespace Tarnwick
