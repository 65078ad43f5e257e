#include "qt/AANS/aansprofilewidget2d.h"

#include "data/AANS/aans_model.h"
#include "data/ProgramLogic/program_merge.h"
#include "qt/AANS/aansprofilewidget2d_profile.h"
#include "qt/AANS/profilewidget2d_shared.h"
#include "qt/Graphics/pr_table_profile.h"

namespace Tarnwick {

// Passes its own members to the shared profileWidget2D functions, which do the work behind each
// slot; only reload adds a step, a callback that supplies the model. A tableName other than
// "Station" is stored as "Shot", so "Stations" gives "Shot".
AANSProfileWidget2D::AANSProfileWidget2D(const std::shared_ptr<Program_Merge>& merge,
                                         const std::shared_ptr<AANS_Model>& model, const std::string& modelName,
                                         const std::string& tableName)
    : ProfileWidget2D_Window(), ProfileWidget2D_Members(merge, model, modelName, tableName)
{
    setObjectName(QStringLiteral("AANSProfileWidget2D"));
    // The control pointers start null, so the build precedes the first reload.
    profileWidget2D_build(*this);
    reload();
}

AANSProfileWidget2D::~AANSProfileWidget2D() = default;

void AANSProfileWidget2D::reload_table_data()
{
    profileWidget2D_reloadTableData(*this, "AANSProfileWidget2D::reload_table_data()");
}

void AANSProfileWidget2D::reloadCombo()
{
    profileWidget2D_reloadCombo(*this);
}

void AANSProfileWidget2D::reload()
{
    profileWidget2D_reload(*this, [this](int, PR_AANS_Table_Profile& renderable) {
        // The int is ignored: whichever renderable arrives shares this widget's model.
        renderable.m_model = m_model;
        return true;
    });
}

void AANSProfileWidget2D::handleUIH_MouseMove(UIH*)
{
    profileWidget2D_mouseMove(*this);
}

}  // namespace Tarnwick
