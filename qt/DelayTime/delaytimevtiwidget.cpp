/*
 * Puts the VTI settings of a delay-time model into a grid that belongs to the caller, and takes
 * them back into the model's description. The constructor reads the "VTI" record and makes one
 * pair of fields per layer, so position k in both field lists is the layer number. applyToModel
 * relies on that order when it writes the pairs back, and on the fields' accept checks having run
 * before it.
 */
#include "qt/DelayTime/delaytimevtiwidget.h"

#include "data/DelayTime/branch.h"
#include "data/DelayTime/delaytime_strings.h"
#include "data/DelayTime/model_dt.h"
#include "data/Shared/datastore.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QLineEdit>

namespace Tarnwick {

namespace {

constexpr double kMaxParameter = 0.5;
constexpr Qt::Alignment kLabelAlignment = Qt::AlignLeft | Qt::AlignVCenter;

int32_t refractorCount(const Model_DT& model)
{
    return model.branch() ? model.branch()->refractor_count() : 0;
}

}  // namespace

DelayTimeVTIWidget::DelayTimeVTIWidget(const std::shared_ptr<Model_DT>& model, GridLayoutWidget* grid, int* row)
    : m_model(model)
{
    // Without a model or a description the fields work on a record of their own that belongs to no
    // model, so the rows still appear, with the defaults.
    m_vti = m_model && m_model->dataStore() ? m_model->dataStore()->tree_get("VTI") : std::make_shared<DataStore>();
    const int32_t n = m_model ? refractorCount(*m_model) : 0;
    const DT_Strings& names = DT_Strings::instance();
    int r = row ? *row : 0;

    m_useVTI = grid->addCheckBox(QStringLiteral("Use VTI"), r, 0, this, SLOT(updateWidgets()));
    m_useVTI->setChecked(m_vti->value_get_bool("VTI_In_Use", false));
    grid->addLabel(QStringLiteral("Epsilon"), r + 1, 1, kLabelAlignment);
    grid->addLabel(QStringLiteral("Delta"), r + 1, 2, kLabelAlignment);
    const auto shown = [&](int32_t key, int32_t k) {
        const double v = m_vti->value_get_double_clamped(names.name(key, k), 0.0, 0.0, kMaxParameter);
        return QString::number(v, 'g', 6);
    };
    // The bound is inclusive because layer 0 is the weathering layer: n refractors give n + 1
    // rows.
    for (int32_t k = 0; k <= n; ++k) {
        const int at = r + 2 + k;
        grid->addLabel(k == 0 ? QStringLiteral("Weathering layer") : QStringLiteral("Refractor #%1").arg(k), at, 0,
                       kLabelAlignment);
        m_epsilon.push_back(grid->addLineEdit(shown(DT_Strings::kEpsilon, k), at, 1));
        m_delta.push_back(grid->addLineEdit(shown(DT_Strings::kDelta, k), at, 2));
        // Stored whether VTI is used or not: OK refuses a value that does
        // not read or lies outside 0 to 0.5, named by its layer.
        const QString layer = k == 0 ? QStringLiteral("weathering layer") : QStringLiteral("refractor #%1").arg(k);
        checkNumberOnAccept(m_epsilon.back(), QStringLiteral("Epsilon, ") + layer, 0.0, kMaxParameter);
        checkNumberOnAccept(m_delta.back(), QStringLiteral("Delta, ") + layer, 0.0, kMaxParameter);
    }
    // Two heading rows and n + 1 layer rows were used. With r = 4 and n = 2 the layers stand in
    // rows 6 to 8 and the caller goes on at 9.
    if (row) *row = r + 3 + n;
    // The fields did not exist yet when the check box was set, so their enabled state is brought
    // in line here.
    updateWidgets();
}

DelayTimeVTIWidget::~DelayTimeVTIWidget() = default;

void DelayTimeVTIWidget::updateWidgets()
{
    const bool on = m_useVTI->isChecked();
    for (QLineEdit* e : m_epsilon) e->setEnabled(on);
    for (QLineEdit* e : m_delta) e->setEnabled(on);
}

// Values are written even when VTI is off, so switching it off loses no numbers. Without a model
// there is nothing to save and the result is true.
bool DelayTimeVTIWidget::applyToModel()
{
    const DT_Strings& names = DT_Strings::instance();
    m_vti->value_set_bool("VTI_In_Use", m_useVTI->isChecked());
    for (size_t k = 0; k < m_epsilon.size(); ++k) {
        const auto layer = static_cast<int32_t>(k);
        m_vti->value_set_double(names.name(DT_Strings::kEpsilon, layer), acceptedNumber(m_epsilon[k]));
        m_vti->value_set_double(names.name(DT_Strings::kDelta, layer), acceptedNumber(m_delta[k]));
    }
    return !m_model || m_model->description_save();
}

}  // namespace Tarnwick
