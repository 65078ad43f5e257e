#pragma once

// Row groups that windows add to a grid to restrict an operation to traces
// by offset and by the merge's polygon. They store their choices in the
// window's option record; the operations that read the record apply them.

#include <QObject>
#include <QString>

#include <memory>

class QComboBox;
class QLineEdit;

namespace Tarnwick {

class ComboStringList;
class DataStore;
class GridLayoutHelpers;
class JobOptions;

// "Offset limits method", "Minimum offset" and "Maximum offset" from `row`.
// While a method uses them, OK of the dialog that shows them (or
// fieldsAccepted over them) refuses an offset that `declared` (the
// declaration of the job that reads them, "MinOffset" and "MaxOffset") does
// not take, under its label.
class OffsetRangeWidget_Grid : public QObject {
    Q_OBJECT
public:
    OffsetRangeWidget_Grid(GridLayoutHelpers& grid, int row, const JobOptions& declared);

    // "Offset_Method", "MinOffset", "MaxOffset"; nothing for a null record.
    void save(const std::shared_ptr<DataStore>& record) const;
    // "Not used", or "Inside: %0.2f - %0.2f" / "Outside: ..." of the offsets
    // as accepted.
    QString description();

    bool m_building = true;
    QComboBox* m_comboMethod = nullptr;
    QLineEdit* m_leMinOffset = nullptr;
    QLineEdit* m_leMaxOffset = nullptr;
    int m_row;

Q_SIGNALS:
    void changed();

public Q_SLOTS:
    void handleCombo(int index);
    void handleEdit();
};

// The shot, station and CDP polygon actions from `row`.
class PolygonActionWidget_Grid : public QObject {
    Q_OBJECT
public:
    PolygonActionWidget_Grid(GridLayoutHelpers& grid, int row);

    // The three "Polygon_..." keys; nothing for a null record.
    void save(const std::shared_ptr<DataStore>& record) const;
    // For instance "Shot inside, CDP outside".
    QString description() const;
    void setEnabled(bool enabled);

    ComboStringList* m_comboShot = nullptr;
    ComboStringList* m_comboStation = nullptr;
    ComboStringList* m_comboCdp = nullptr;
    int m_row;

Q_SIGNALS:
    void changed();

public Q_SLOTS:
    void handleCombo();
};

}  // namespace Tarnwick
