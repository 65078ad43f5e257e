#pragma once

// The panel of one statics computation ("Shortcut" of the statics menu): the
// statics name, the replacement velocity (fixed, or computed for a wanted
// average static), the residual term of the tomography models, the
// intermediate and final datums and the tie, filled from the merge's statics
// options. `do_stuff` runs the computation the panel describes.

#include "data/Shared/rootpath.h"
#include "qt/Shared/boxlayoutwidget.h"

#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace Tarnwick {

class AANS_Model;
class ComboStringList;
class DataStore;
class Model_Base;
class Model_DT;
class ModelGeometry_ColumnWidget;
class Program_Merge;
class RadioBox;
class Table;
class TomoVNS;

class StaticsComputationWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    // Any model may be empty; the one in use is the AANS model when given,
    // else the VNS model, else the delay-time model.
    StaticsComputationWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Model_DT>& modelDT,
                             const std::shared_ptr<TomoVNS>& modelVNS, const std::shared_ptr<AANS_Model>& modelAANS);
    ~StaticsComputationWidget() override;

    // The computation, once the dialog was accepted: options stored, datums
    // set, elevation statics when needed, "Statics_<name>" and
    // "Time_Intermediate" of the model in use computed and saved. An empty
    // name, or one that cannot name a column file, is refused with a box, a
    // number the options chosen use that does not read or lies out of its
    // range is refused under its label, and so is a save that fails (a full disk): the stored statics and the
    // history stay as they were. True when the statics were computed and
    // saved.
    bool do_stuff();
    // What the last `do_stuff` stored, in words and in order ("the statics
    // options, the statics column "Statics_a" and the model's history");
    // empty when nothing landed.
    std::string landedText() const;
    // "Statics_Elevation" of both tables from the final datum at the fixed
    // replacement velocity; saved (a failed save is kept for `do_stuff`).
    void computeElevationStatics();
    // "Statics_Elevation" of each table given (null ones are skipped): the
    // time in ms from the surface (Elevation less a positive Depth) to
    // `finalColumn` at `velocity`. The columns are added when missing;
    // nothing is saved.
    static void writeElevationStatics(const std::shared_ptr<Table>& stations, const std::shared_ptr<Table>& shots,
                                      const std::string& finalColumn, double velocity);

    // The range text of a column over both tables of the model in use (live
    // rows), "min - max" cut to integers; "n/a - n/a" without such rows.
    QString rangeText(const std::string& column) const;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<AANS_Model> m_modelAANS;
    std::shared_ptr<TomoVNS> m_modelVNS;
    std::shared_ptr<Model_DT> m_modelDT;
    Model_Base* m_model = nullptr;
    std::shared_ptr<Table> m_shotTable;
    std::shared_ptr<Table> m_stationTable;
    std::shared_ptr<DataStore> m_options;

    bool m_modelHasFinal = false;
    bool m_modelHasIntermediate = false;
    bool m_modelHasElevationStatics = false;
    bool m_mergeHasFinal = false;
    bool m_mergeHasIntermediate = false;
    bool m_building = true;
    // The datum columns the computation uses (as settled by `do_stuff`).
    std::string m_intermediateColumn = "Datum_Intermediate";
    std::string m_finalColumn = "Datum_Final";

    const QString m_useFinal = QStringLiteral("Use existing final datum");
    const QString m_resetFinal = QStringLiteral("Reset final to constant");
    const QString m_columnFinal = QStringLiteral("Select column in Merge database");
    const QString m_useIntermediate = QStringLiteral("Use existing intermediate datum");
    const QString m_resetIntermediate = QStringLiteral("Reset intermediate to constant");
    const QString m_columnIntermediate = QStringLiteral("Select column in Merge database");

    QLineEdit* m_leName = nullptr;
    RadioBox* m_radioVelocity = nullptr;
    QLineEdit* m_leRepVel = nullptr;
    QLineEdit* m_leRepVelStatic = nullptr;
    QCheckBox* m_chkResidual = nullptr;
    QLineEdit* m_leResidualScalar = nullptr;
    QComboBox* m_cmbIntermediate = nullptr;
    QLineEdit* m_leIntermediate = nullptr;
    ComboStringList* m_listIntermediateColumn = nullptr;
    QComboBox* m_cmbFinal = nullptr;
    QLineEdit* m_leFinal = nullptr;
    ComboStringList* m_listFinalColumn = nullptr;
    QCheckBox* m_chkCompElev = nullptr;
    QLabel* m_labelTieWarning = nullptr;
    QComboBox* m_cmbTie = nullptr;
    QLineEdit* m_leTieValue = nullptr;
    ModelGeometry_ColumnWidget* m_cw = nullptr;

public Q_SLOTS:
    void handle_radio();
    void handle_combo(int index);

private:
    void applyVisibility();
    // The checks OK and `do_stuff` ask of the typed numbers.
    void checkFields();
    // Keeps the first file that could not be written (the model's folder
    // when the save named none).
    void noteFailure(const RootPath& path);
    bool m_failed = false;
    RootPath m_failedPath;
    // What one computation stored, in order: a refusal tells what landed
    // before the failure and what did not. The file that could not be
    // written is asked of `failedPath` once the save has answered.
    bool landed(bool saved, const std::string& what, const std::function<RootPath()>& failedPath);
    std::vector<std::string> m_landed;
    // The column of the datum choice: `defaultName`, or the merge column
    // chosen; with a reset (asked, or the merge lacking the column) the
    // constant is written into both tables of the model and of the merge.
    std::string settleDatum(QComboBox* choice, const QString& resetText, const QString& columnText,
                            QLineEdit* constant, ComboStringList* column, const std::string& defaultName,
                            const char* historyFormat);
};

}  // namespace Tarnwick
