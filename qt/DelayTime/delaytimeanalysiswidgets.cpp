/*
 * Lays out a horizontal strip of three menu buttons, two shared buttons and two status labels, and
 * turns changes made there into signals for the window around it. Menu entries are bound to slots
 * of the panel by name. Change reports from the database and statics buttons both end in
 * reloadAll, and reloadAfter sends the same signal with a flag that receivers can read during
 * delivery. The model's refractor count decides whether the Analysis and Model buttons are
 * enabled.
 */
#include "qt/DelayTime/delaytimeanalysiswidgets.h"

#include "data/DelayTime/branch.h"
#include "data/DelayTime/delaytimemath.h"
#include "data/DelayTime/model_dt.h"
#include "data/Shared/bounds.h"
#include "qt/Database/modeldatabasebutton.h"
#include "qt/Database/staticsbutton.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/tools_qt.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>

namespace Tarnwick {

namespace {

// An entry owns nothing: both pointers refer to literals or SLOT() strings. The label is converted
// as Latin-1, so characters outside that set cannot be used here.
struct Entry {
    const char* text;  // null: a separator
    const char* slot;
};

// Hands the button back through the reference and the menu as the result. The button is made first
// because it becomes the menu's parent and so deletes it; setMenu alone would not take ownership.
// Slots are given as strings, so a misspelled or renamed slot still compiles and shows up only at
// run time.
QMenu* menuButton(BoxLayoutWidget* panel, const QString& text, QPushButton*& button, const std::vector<Entry>& items)
{
    button = panel->addPushButton(text, 0);
    auto* menu = new QMenu(QString(), button);
    for (const Entry& e : items) {
        if (!e.text) menu->addSeparator();
        else Tools_Qt::addAction(menu, QString::fromLatin1(e.text), panel, e.slot);
    }
    button->setMenu(menu);
    return menu;
}

}  // namespace

DelayTimeAnalysisWidgets::DelayTimeAnalysisWidgets(const std::shared_ptr<Program_Merge>& merge,
                                                   const std::shared_ptr<Model_DT>& model)
    : BoxLayoutWidget(new QHBoxLayout, 3, 3), m_merge(merge), m_model(model)
{
    setObjectName(QStringLiteral("DelayTimeAnalysisWidgets"));
    m_math = std::make_shared<DelayTimeMath>();
    m_velocityRange = std::make_shared<Bounds>();

    m_menuBranch = menuButton(this, QStringLiteral("Branch"), m_buttonBranch,
                              {{"Open branch assignment dialog", SLOT(branch_openDialog())},
                               {"Copy branch velocities and delay times to shot/stations",
                                SLOT(branch_CopyShotStation())},
                               {"Export branch to CSV file", SLOT(branch_exportCSV())},
                               {"Import branch from CSV file", SLOT(branch_importCSV())},
                               {"Import branch from Cardovane file", SLOT(branch_importCardovane())}});
    m_menuAnalysis =
        menuButton(this, QStringLiteral("Analysis"), m_buttonAnalysis,
                   {{"Standard analysis sequence - gridded velocities not used", SLOT(menu_Analysis_Default_NoGrid())},
                    {"Standard analysis sequence - use gridded velocities", SLOT(menu_Analysis_Default_Grid())},
                    {"Delay time update - uses current velocity", SLOT(menu_Analysis_JustDT())},
                    {"Velocity update - uses current delay times", SLOT(menu_Analysis_JustV())},
                    {nullptr, nullptr},
                    {"Modify analysis attribute", SLOT(menu_Analysis_Modify())},
                    {nullptr, nullptr},
                    {"Synthetic GLI model, flat refractors", SLOT(menu_Analysis_SynGLI())}});
    m_menuModel = menuButton(
        this, QStringLiteral("Model"), m_buttonModel,
        {{"Set VTI options", SLOT(menu_Model_SetVTI())},
         {nullptr, nullptr},
         {"Shortcut - assign weathering velocity", SLOT(menu_Model_AssignV0())},
         {"Shortcut - assign weathering velocity to percent of refractor velocity", SLOT(menu_Model_AssignPercentV1())},
         {"Set refractor elevation to a constant", SLOT(menu_Model_AssignConstantZ1())},
         {"Use surface elevation to define refractor surface", SLOT(menu_Model_AssignZ1())},
         {"Hybrid V0 - Depth approach", SLOT(menu_Model_Hybrid())},
         {nullptr, nullptr},
         {"Linear refractor depth mapping", SLOT(menu_Model_LinearDepthScale())},
         {"Refractor #1 elevation - compress dynamic range", SLOT(menu_Model_CompressZ1())},
         {"Refractor #1 elevation - bulk shift", SLOT(menu_Model_ShiftZ1())},
         {nullptr, nullptr},
         {"Recompute weathering velocity", SLOT(menu_Model_RecomputeV0())},
         {nullptr, nullptr},
         {"Compute vertical profiles", SLOT(menu_Model_ComputeVerticalProfiles())}});

    m_databaseButton = new ModelDatabaseButton(m_merge, m_model, 1);
    addWidget(m_databaseButton, 0);
    connect(m_databaseButton, &ModelDatabaseButton::modelModified, this, &DelayTimeAnalysisWidgets::handleDatabase);
    m_staticsButton = new StaticsButton(m_merge);
    addWidget(m_staticsButton, 0);
    // The model reaches the statics button through this call, not through its constructor, which
    // is why refreshModelDT can repeat it later.
    m_staticsButton->setModelDT(m_model);
    connect(m_staticsButton, &StaticsButton::modelModified, this, &DelayTimeAnalysisWidgets::handleDatabase);

    m_status = addColorLabel(QString(), 3, Qt::AlignCenter);
    Tools_Qt::adjustFontSize(m_status, 3, false);
    m_vtiStatus = addColorLabel(QString(), 1, Qt::AlignCenter);
    Tools_Qt::adjustFontSize(m_vtiStatus, 1, false);

    // The status updates come last because they write to the labels and switch the buttons created
    // above.
    branch_updateStatus();
    vti_update_status();
}

DelayTimeAnalysisWidgets::~DelayTimeAnalysisWidgets() = default;

// Needed after m_model is pointed at another model: assigning the member does not tell the statics
// button, which was handed the earlier pointer.
void DelayTimeAnalysisWidgets::refreshModelDT() { m_staticsButton->setModelDT(m_model); }

void DelayTimeAnalysisWidgets::reloadAllData() { Q_EMIT reloadAll(); }

void DelayTimeAnalysisWidgets::reloadAfter(bool failureTold)
{
    // The flag is up just while the signal is delivered. Directly connected slots run inside the
    // emit and see it; a queued connection would run after the reset and read false.
    m_reloadAfterToldFailure = failureTold;
    Q_EMIT reloadAll();
    m_reloadAfterToldFailure = false;
}

void DelayTimeAnalysisWidgets::handleDatabase() { Q_EMIT reloadAll(); }

QString DelayTimeAnalysisWidgets::reloadFollowsSaved() const
{
    return m_staticsButton ? m_staticsButton->savedByComputation() : QString();
}

void DelayTimeAnalysisWidgets::branch_updateStatus()
{
    // Both buttons start disabled, so a missing model, a missing branch set and a count of 0 all
    // end in the same state. The Branch button is left alone, since its menu is the way out of
    // that state.
    m_buttonAnalysis->setEnabled(false);
    m_buttonModel->setEnabled(false);
    const int32_t n = m_model && m_model->branch() ? m_model->branch()->refractor_count() : 0;
    if (n > 0) {
        m_buttonAnalysis->setEnabled(true);
        m_buttonModel->setEnabled(true);
        // A count of 1 has its own wording; a count of 3 reads "3 refractors defined".
        label_setText_blue(m_status, n == 1 ? QStringLiteral("Single refractor assigned")
                                            : QStringLiteral("%1 refractors defined").arg(n));
    } else {
        label_setText_red(m_status, QStringLiteral("No refractor assigned: Branch \u2192 \"Open branch assignment dialog\""));
    }
}

}  // namespace Tarnwick
