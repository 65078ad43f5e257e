#pragma once

#include <QPushButton>

#include <memory>
#include <string>

class QMenu;

namespace Tarnwick {

class AANS_Model;
class DataStore;
class Model_Base;
class Model_DT;
class Program_Merge;
class Table;
class TomoVNS;

// The "Statics" menu button of the model analysis panels, built with the
// merge and given the one model it works on (giving a model forgets the
// others). Its menu: the full statics computation ("Shortcut"), datums,
// elevation and V0 + kZ statics, the two statics exports and the statics
// difference.
class StaticsButton : public QPushButton {
    Q_OBJECT
public:
    explicit StaticsButton(const std::shared_ptr<Program_Merge>& merge);
    ~StaticsButton() override;

    void setModelDT(const std::shared_ptr<Model_DT>& model);
    void setModelAANS(const std::shared_ptr<AANS_Model>& model);
    void setModelVNS(const std::shared_ptr<TomoVNS>& model);
    // Releases the three models, the current model and its tables.
    void clearModels();
    // The current model's shot and station tables as the current tables.
    void refreshTables();

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<AANS_Model> m_modelAANS;
    std::shared_ptr<TomoVNS> m_modelVNS;
    std::shared_ptr<Model_DT> m_modelDT;
    std::shared_ptr<Table> m_shotTable;
    std::shared_ptr<Table> m_stationTable;
    // The model last given (one of the three above).
    std::shared_ptr<Model_Base> m_model;
    QMenu* m_menu = nullptr;
    // While `modelModified` is delivered after a statics computation that
    // landed: what it stored (`StaticsComputationWidget::landedText`), so
    // that a reload whose own save then fails can say what is stored
    // already. Empty otherwise.
    const QString& savedByComputation() const { return m_savedByComputation; }

Q_SIGNALS:
    void modelModified();

public Q_SLOTS:
    void menu_Statics_ExportAll();
    void menu_Statics_ExportAll_OneFile();
    void statics_difference();
    void statics_v0_plus_kz();
    void statics_do_all();
    void statics_compute();
    void statics_elev();
    void final_setConst();
    void final_compute();
    void final_import();
    void int_setConst();
    void int_velocity();
    void int_compute();
    void int_import();

private:
    QString m_savedByComputation;
    // The current model and its two tables, after `refreshTables`.
    bool ready();
    // The datum entries of one datum column ("Datum_Final" or
    // "Datum_Intermediate").
    void datumSetConstant(bool final);
    void datumCompute(bool final);
    void datumImport(bool final);
    // The datum column of the merge as the current model's tables hold it
    // (copied by ID where the merge's column is not the model's own; with
    // `zeroFirst` the merge's rows the model does not hold become 0), saved;
    // a failed save is told under "Datum not saved".
    void storeDatumInMerge(const std::string& column, bool zeroFirst = false);
    // The merge's statics options saved; a failure is told under "Statics
    // options not saved" (false).
    bool saveOptions(const std::shared_ptr<DataStore>& options);
    // `modelModified` and the merge's `signal_datums_modified`.
    void emitDatumsModified();
};

}  // namespace Tarnwick
