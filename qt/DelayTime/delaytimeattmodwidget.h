#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>

class QLineEdit;

namespace Tarnwick {

class ComboStringList;
class Model_DT;
class Polygon;
class Program_Merge;

// The form that edits one attribute (velocity, delay time or elevation) of
// one refractor of a delay-time model by hand: smooth, clip to a range, clip
// around the mean, set a constant, or cut and refill inside or outside the
// merge polygon, optionally only inside or outside the polygon and within or
// outside a range of any geometry column. `performOperation` writes the
// column into both model tables, records the edit in the history and
// advises what to run next. GUI thread only.
class DelayTimeAttModWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    DelayTimeAttModWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Model_DT>& model);

    // The column the form edits, e.g. "Velocity_2".
    std::string attributeColumn() const;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Model_DT> m_model;
    std::shared_ptr<Polygon> m_polygon;
    bool m_ready = false;
    bool m_busy = false;
    ComboStringList* m_comboAttribute = nullptr;
    ComboStringList* m_comboBranch = nullptr;
    ComboStringList* m_comboOperation = nullptr;
    QLineEdit* m_leConstant = nullptr;
    QLineEdit* m_leSmooth = nullptr;
    QLineEdit* m_leClipMin = nullptr;
    QLineEdit* m_leClipMax = nullptr;
    QLineEdit* m_leClipPercent = nullptr;
    // Only when the merge polygon has 3 vertices or more.
    ComboStringList* m_comboPolygon = nullptr;
    ComboStringList* m_comboConstraint = nullptr;
    ComboStringList* m_comboConstraintColumn = nullptr;
    QLineEdit* m_leConstraintMin = nullptr;
    QLineEdit* m_leConstraintMax = nullptr;

public Q_SLOTS:
    void updateWidgets();
    // False when a save failed (and was told). A number of the operation
    // that does not read or lies outside its range is refused on its field,
    // and nothing changes.
    bool performOperation();

private:
    // The checks of the number fields, asked by the dialog's OK.
    void checkFields();
};

}  // namespace Tarnwick
