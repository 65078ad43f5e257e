/*
 * Fills two combo boxes from an option record, signals user edits through changed(), and writes
 * the choices back only when save() is called, so the record keeps its old values until then.
 */
#include "qt/Refraction/polygonpickerlimitwidget.h"

#include "data/Shared/datastore.h"
#include "qt/Shared/combostringlist.h"

#include <algorithm>

namespace Tarnwick {

namespace {

constexpr const char* kShotKey = "PickerShotPolygonRequirement";
constexpr const char* kStationKey = "PickerStationPolygonRequirement";

int storedChoice(const std::shared_ptr<DataStore>& record, const char* key)
{
    if (!record) return 0;
    // A stored 5 becomes 2 and a stored -1 becomes 0, so the result can index the three choices.
    return std::clamp(static_cast<int>(record->value_get_int(key, 0)), 0, 2);
}

}  // namespace

PolygonPickerLimitWidget::PolygonPickerLimitWidget(const std::shared_ptr<DataStore>& record)
    : GridLayoutGroupBox("Polygon pick limitations", 3, 3)
{
    // The order is the storage format: an entry's position is the number saved, so reordering
    // would change the meaning of existing records.
    const QStringList choices{"Do not use polygon", "Require inside polygon", "Require outside polygon"};
    m_comboShot = addLabeledComboStringListItems("Shot polygon limitations", 0, choices, this, SLOT(handle_change()));
    m_comboStation =
        addLabeledComboStringListItems("Station polygon limitations", 1, choices, this, SLOT(handle_change()));
    m_comboShot->setCurrentIndex(storedChoice(record, kShotKey));
    m_comboStation->setCurrentIndex(storedChoice(record, kStationKey));
    // Until here handle_change() stays silent, so restoring the stored choices above does not emit
    // changed().
    m_loading = false;
}

void PolygonPickerLimitWidget::save(const std::shared_ptr<DataStore>& record) const
{
    if (!record) return;
    record->value_set_int(kShotKey, m_comboShot->currentIndex());
    record->value_set_int(kStationKey, m_comboStation->currentIndex());
}

void PolygonPickerLimitWidget::handle_change()
{
    if (!m_loading) Q_EMIT changed();
}

}  // namespace Tarnwick
