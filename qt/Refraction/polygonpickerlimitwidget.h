#pragma once

// Limits an operation on picks to shots and stations inside or outside the
// merge polygon: two choices stored as 0 (do not use), 1 (inside) or 2
// (outside) under "PickerShotPolygonRequirement" and
// "PickerStationPolygonRequirement" of an option record.

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>

namespace Tarnwick {

class ComboStringList;
class DataStore;

class PolygonPickerLimitWidget : public GridLayoutGroupBox {
    Q_OBJECT
public:
    // The record (may be null) is read once: each key missing reads 0, and
    // values are limited to 0..2.
    explicit PolygonPickerLimitWidget(const std::shared_ptr<DataStore>& record);

    // Both list indices into the record; nothing for a null record.
    void save(const std::shared_ptr<DataStore>& record) const;

    bool m_loading = true;
    ComboStringList* m_comboShot = nullptr;
    ComboStringList* m_comboStation = nullptr;

Q_SIGNALS:
    void changed();

public Q_SLOTS:
    void handle_change();
};

}  // namespace Tarnwick
