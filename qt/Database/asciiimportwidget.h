#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QRadioButton;

namespace Tarnwick {

class ColorLabel;
class ComboStringList;
class FileSelectorWidget_Grid;
class Model_Base;
class Program_Merge;
class Table;

// Values from a text file of scattered points (an Easting, a Northing and a
// value column) into one column of the shot table, the station table or both,
// at each row's position: the nearest point, an inverse-square blend, or a
// binned grid filled by the empty-grid interpolator, optionally only inside
// or outside the merge polygon. The tables are the model's when one is given,
// else the merge's; every column filled is saved at once.
class ASCIIImportWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    ASCIIImportWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Model_Base>& model);
    ~ASCIIImportWidget() override;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Model_Base> m_model;
    std::shared_ptr<Table> m_shotTable;
    std::shared_ptr<Table> m_stationTable;
    std::shared_ptr<Table> m_importTable;
    // (table name, column) of every table a method filled; only grows.
    std::vector<std::pair<std::string, std::string>> m_modifiedColumns;

    FileSelectorWidget_Grid* m_file = nullptr;
    QRadioButton* m_radComma = nullptr;
    QRadioButton* m_radSpace = nullptr;
    ComboStringList* m_comboEasting = nullptr;
    ComboStringList* m_comboNorthing = nullptr;
    ComboStringList* m_comboValue = nullptr;
    QCheckBox* m_chkShot = nullptr;
    QCheckBox* m_chkStation = nullptr;
    QRadioButton* m_radIgnore = nullptr;
    QRadioButton* m_radInside = nullptr;
    QRadioButton* m_radOutside = nullptr;
    ComboStringList* m_comboColumn = nullptr;
    QRadioButton* m_radNearest = nullptr;
    QRadioButton* m_radInverse = nullptr;
    QRadioButton* m_radGrid = nullptr;
    QLineEdit* m_leBinSize = nullptr;
    ColorLabel* m_progressLabel = nullptr;
    QProgressBar* m_progress = nullptr;

public Q_SLOTS:
    void load_file();
    void load_combo();
    void import();
    void import_grid();
    void import_nearest();
    void import_isq();

private:
    // The value of each selected row of each checked table from `value(x, y)`;
    // a missing result (false) keeps the row's value.
    template <typename ValueAt>
    void fill(ValueAt value);
};

}  // namespace Tarnwick
