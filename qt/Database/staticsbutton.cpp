/*
 * Builds the Statics button's menu and runs the datum and statics calculations behind it for one
 * current model and its merge. A setModel call chooses the model, and most calculations begin with
 * ready(), which fetches the model's shot and station tables again. They then ask for input in a
 * modal dialog, write a column into both tables and save through the model or the merge. Datums go
 * one step further: storeDatumInMerge carries them to the merge tables by record ID, because model
 * tables may share column objects with the merge's. Saves run in a fixed order, and a failed one
 * ends the sequence that depends on it.
 */
#include "qt/Database/staticsbutton.h"

#include "data/AANS/aans_model.h"
#include "data/AANS/tools_aans.h"
#include "data/DelayTime/branch.h"
#include "data/DelayTime/delaytime_strings.h"
#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/VNS/tomovns.h"
#include "data/VNS/tools_vns.h"
#include "qt/Database/mergemodel_columnwidget.h"
#include "qt/Database/modelgeometry_columnwidget.h"
#include "qt/Database/staticscomputationwidget.h"
#include "qt/MergeManager/databaseactions.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <utility>
#include <vector>

namespace Tarnwick {

StaticsButton::StaticsButton(const std::shared_ptr<Program_Merge>& merge)
    : QPushButton(QStringLiteral("Statics")), m_merge(merge)
{
    setObjectName(QStringLiteral("StaticsButton"));
    // Qt makes a push button inside a QDialog auto-default, so Enter pressed in a nearby field
    // could open this menu. Both flags are cleared to keep Enter away from it.
    setDefault(false);
    setAutoDefault(false);
    // The button is the menu's QObject parent and deletes it. setMenu() alone does not take
    // ownership.
    m_menu = new QMenu(QString(), this);
    setMenu(m_menu);
    // SLOT() turns the slot's name into text that Qt looks up at run time. A renamed slot still
    // compiles here, but its menu entry then does nothing, so names and entries have to change
    // together.
    Tools_Qt::addAction(m_menu, QStringLiteral("Shortcut"), this, SLOT(statics_do_all()));
    m_menu->addSeparator();
    Tools_Qt::addAction(m_menu, QStringLiteral("Compute zero-mean statics through V0 + kZ model"), this,
                        SLOT(statics_v0_plus_kz()));
    m_menu->addSeparator();
    QMenu* finalMenu = m_menu->addMenu(QStringLiteral("Final datum"));
    Tools_Qt::addAction(finalMenu, QStringLiteral("Set to a constant"), this, SLOT(final_setConst()));
    Tools_Qt::addAction(finalMenu, QStringLiteral("Compute using database column (elevation, for example)"), this,
                        SLOT(final_compute()));
    Tools_Qt::addAction(finalMenu, QStringLiteral("Import datum from another model or project"), this,
                        SLOT(final_import()));
    QMenu* intermediate = m_menu->addMenu(QStringLiteral("Intermediate datum"));
    Tools_Qt::addAction(intermediate, QStringLiteral("Set to a constant"), this, SLOT(int_setConst()));
    Tools_Qt::addAction(intermediate, QStringLiteral("Compute using database column (refractor surface, for example)"),
                        this, SLOT(int_compute()));
    Tools_Qt::addAction(intermediate, QStringLiteral("Compute using velocity"), this, SLOT(int_velocity()));
    Tools_Qt::addAction(intermediate, QStringLiteral("Import datum from another model or project"), this,
                        SLOT(int_import()));
    m_menu->addSeparator();
    Tools_Qt::addAction(m_menu, QStringLiteral("Compute elevation statics"), this, SLOT(statics_elev()));
    m_menu->addSeparator();
    Tools_Qt::addAction(m_menu, QStringLiteral("Export statics - all statics fields saved in three files"), this,
                        SLOT(menu_Statics_ExportAll()));
    Tools_Qt::addAction(m_menu, QStringLiteral("Export statics - one statics field per file"), this,
                        SLOT(menu_Statics_ExportAll_OneFile()));
    m_menu->addSeparator();
    Tools_Qt::addAction(m_menu, QStringLiteral("Compute statics difference"), this, SLOT(statics_difference()));
}

// Lets go of the tables and models before the merge. The pointers are shared, so an object is
// destroyed here only when nobody else holds it.
StaticsButton::~StaticsButton()
{
    m_model.reset();
    m_stationTable.reset();
    m_shotTable.reset();
    m_modelDT.reset();
    m_modelVNS.reset();
    m_modelAANS.reset();
    m_merge.reset();
}

// Each setter calls this first, so at most one of the three typed pointers is set, and m_model
// points to the same object as that one. Code that tests m_modelDT, m_modelVNS or m_modelAANS to
// learn the kind of model relies on this. The merge stays.
void StaticsButton::clearModels()
{
    m_model.reset();
    m_shotTable.reset();
    m_stationTable.reset();
    m_modelAANS.reset();
    m_modelVNS.reset();
    m_modelDT.reset();
}

// The two table pointers are cached copies of what the model hands out. They are fetched again
// before and after calculations, so that they follow the model should it return other table
// objects. Without a model both become null, which makes ready() false.
void StaticsButton::refreshTables()
{
    m_shotTable = m_model ? m_model->table_shot() : nullptr;
    m_stationTable = m_model ? m_model->table_station() : nullptr;
}

// Passing null leaves the button without a model: the tables become null too, and the calculations
// return before showing a dialog. The other two setters behave the same way.
void StaticsButton::setModelDT(const std::shared_ptr<Model_DT>& model)
{
    clearModels();
    m_modelDT = model;
    m_model = model;
    refreshTables();
}

void StaticsButton::setModelAANS(const std::shared_ptr<AANS_Model>& model)
{
    clearModels();
    m_modelAANS = model;
    m_model = model;
    refreshTables();
}

void StaticsButton::setModelVNS(const std::shared_ptr<TomoVNS>& model)
{
    clearModels();
    m_modelVNS = model;
    m_model = model;
    refreshTables();
}

// A delay-time model must have a refractor, then the delay times and the elevation of its last
// refractor, before the form opens. With three refractors, n is 3 and the two column names are
// those for 3. The checks follow the order in which the user has to produce these results, so the
// message names the first step still to do. The other two kinds of model go straight to the form.
void StaticsButton::statics_do_all()
{
    if (!m_merge || !m_model) return;
    AskUser& ask = AskUser::instance();
    const QString title = QStringLiteral("Cannot compute statics");
    if (m_modelDT) {
        const int32_t n = m_modelDT->branch() ? m_modelDT->branch()->refractor_count() : 0;
        if (n < 1) {
            ask.critical(this, title, QString::fromStdString(Branch::noRefractorHint()));
            return;
        }
        const DT_Strings& names = DT_Strings::instance();
        if (!m_modelDT->geom_hasColumn(names.name(DT_Strings::kDelayTime, n))) {
            ask.critical(this, title,
                         QStringLiteral("Must first compute a delay time solution,\nthen compute a model"));
            return;
        }
        const std::string elevation = names.name(DT_Strings::kElevation, n);
        if (!m_modelDT->geom_hasColumn(elevation)) {
            // A fresh solution has delay times but no refractor elevations
            // yet: the step that makes them is named.
            ask.critical(this, title,
                         QStringLiteral("Must compute a valid model first\n(no refractor elevation \"%1\": run Model "
                                        "\u2192 \"Shortcut - assign weathering velocity\")")
                             .arg(QString::fromStdString(elevation)));
            return;
        }
    }
    auto* panel = new StaticsComputationWidget(m_merge, m_modelDT, m_modelVNS, m_modelAANS);
    // The form is taller than a small screen: it scrolls, and the dialog
    // opens as tall as the whole form where the screen has room for it.
    QWidget* scroll = Tools_Qt::scrollable(panel);
    WidgetDialog dialog(this, QStringLiteral("Compute statics"), scroll);
    if (const QScreen* s = screen()) {
        // The dialog's height apart from the scroll area is added to the form's full height, then
        // capped by the screen. With a dialog hint of 500, a scroll hint of 420 and a form of 900,
        // around is 80 and the dialog wants 980. On a screen with 1000 available, room is 960, so
        // it opens at 960 and scrolls.
        const int around = dialog.sizeHint().height() - scroll->sizeHint().height();
        const int room = s->availableGeometry().height() - 40;  // the title bar
        dialog.resize(dialog.sizeHint().width(), std::min(around + panel->sizeHint().height(), room));
    }
    // The computation runs on OK: a refused name or a failed save keeps the
    // dialog open with what was typed.
    bool tried = false;
    bool computed = false;
    // The lambda may run several times, once for each OK, and its last result is the one kept in
    // computed. It refers to local variables, which is valid because exec() blocks until the
    // dialog closes.
    new DialogAcceptCheck(panel, [panel, &tried, &computed](QWidget*) {
        tried = true;
        computed = panel->do_stuff();
        return computed;
    });
    dialog.exec();
    // Tests tried and not computed: a computation that failed before the user pressed Cancel may
    // already have changed columns, so the tables are fetched again and the views are told. Only a
    // dialog closed without a computation ends here.
    if (!tried) return;
    refreshTables();
    // The text is set just for the duration of the signal. Slots connected directly can read it
    // while they run; a queued slot would run after the clear and find it empty.
    m_savedByComputation = computed ? QString::fromStdString(panel->landedText()) : QString();
    Q_EMIT modelModified();
    m_savedByComputation.clear();
}

void StaticsButton::menu_Statics_ExportAll() { DatabaseActions::export_all_statics(m_merge, this); }

void StaticsButton::menu_Statics_ExportAll_OneFile() { DatabaseActions::export_statics_one_file(m_merge, this, false); }

// Nothing is asked of this entry.
void StaticsButton::statics_compute() {}

namespace {

// These names serve both as table columns and, in datumSetConstant, as the keys under which the
// last constant is kept in the statics options. Changing one would separate existing data and
// remembered values from the code.
constexpr const char* kFinal = "Datum_Final";
constexpr const char* kIntermediate = "Datum_Intermediate";

QString fromStd(const std::string& s) { return QString::fromStdString(s); }

// One column of some tables as it was, put back when a computation that
// changes it in place fails part-way (a column the table lacked is dropped).
class ColumnSnapshot {
public:
    // `merged` are the merge's tables, which the models change only through
    // the column objects they share with them; `tables` are the models'.
    ColumnSnapshot(const std::vector<std::shared_ptr<const Table>>& merged,
                   const std::vector<std::shared_ptr<Table>>& tables, const std::string& column)
        : m_column(column), m_tables(tables)
    {
        for (const auto& t : merged) m_merged.push_back(keep(t));
        // Values are copied at construction, so a snapshot has to be made before the first step
        // that changes the column. m_saved runs parallel to m_tables, and restore() pairs the two
        // by index, so null tables keep their place in both.
        for (const auto& t : tables) m_saved.push_back(keep(t));
    }
    // The models' tables as they were, then the merge's columns through the
    // model tables that share their column objects: a merge column that no
    // model shares was not changed.
    void restore()
    {
        for (size_t i = 0; i < m_tables.size(); ++i) {
            const Saved& s = m_saved[i];
            Table* t = m_tables[i].get();
            if (!t) continue;
            if (!s.existed) {
                t->column_drop(m_column);
                continue;
            }
            // The column may have been removed or replaced since the snapshot, so it is asked for
            // by name again. This relies on column_add giving the index of a column that already
            // exists.
            put(*t, t->column_add(m_column, ColumnType::Double), s.values);
        }
        // The merge's tables are held as const, so their values go back through a model table that
        // has the very same column object. One write is enough for a shared object, hence the
        // break. A column the merge lacked at the start has no values to put back.
        for (const Saved& s : m_merged) {
            if (!s.existed) continue;
            for (const auto& t : m_tables) {
                if (!t || !t->column_exists(m_column) || t->column(m_column) != s.object) continue;
                put(*t, t->column_index(m_column, -1), s.values);
                break;
            }
        }
    }

private:
    // State of the column in one table. When existed is false, the table was null or had no such
    // column, and the other fields stay empty. Holding object keeps the old column alive, so a
    // newer column cannot reuse its address and pass the identity test in restore().
    struct Saved {
        bool existed = false;
        std::shared_ptr<const IColumn> object;
        std::vector<double> values;
    };
    Saved keep(const std::shared_ptr<const Table>& t) const
    {
        Saved saved;
        if (!t || !t->column_exists(m_column)) return saved;
        saved.existed = true;
        const int32_t c = t->column_index(m_column, -1);
        saved.object = t->column_at(c);
        for (int64_t r = 0; r < t->row_count(); ++r) saved.values.push_back(t->getDouble(static_cast<uint64_t>(r), c));
        return saved;
    }
    // Writes values back by row position, not by record ID, so the rows must still be in the order
    // they had at the snapshot. The smaller count limits the loop: five saved values and a table
    // of three rows give three writes.
    static void put(Table& t, int32_t c, const std::vector<double>& values)
    {
        const auto rows = std::min<int64_t>(t.row_count(), static_cast<int64_t>(values.size()));
        for (int64_t r = 0; r < rows; ++r) t.putDouble(static_cast<uint64_t>(r), c, values[static_cast<size_t>(r)]);
    }
    std::string m_column;
    std::vector<std::shared_ptr<Table>> m_tables;
    std::vector<Saved> m_merged;
    std::vector<Saved> m_saved;
};

}  // namespace

// Has to run before the members m_shotTable and m_stationTable are used, since it refreshes them
// as well as testing them. A false result is silent, and callers simply return.
bool StaticsButton::ready()
{
    refreshTables();
    return m_merge && m_model && m_shotTable && m_stationTable;
}

// Tells this button's listeners first, then the merge's. Calculations that have already changed
// the tables in memory call it even when the column's save failed, so that views match what the
// tables now hold.
void StaticsButton::emitDatumsModified()
{
    Q_EMIT modelModified();
    if (m_merge) Q_EMIT m_merge->signal_datums_modified();
}

// Copies the datum from the current model's tables to the merge's and has the merge store it. The
// lambda is handed a merge table and picks the matching model table by the table's name. With
// zeroFirst, merge rows whose ID the model lacks end up at 0 instead of keeping their old datum.
// Requires ready() to have succeeded.
void StaticsButton::storeDatumInMerge(const std::string& column, bool zeroFirst)
{
    // Both tables or neither: a table that cannot store the datum leaves
    // both merge tables (and the models sharing their columns) with the
    // datum their files hold.
    const bool stored = m_merge->column_derive(column, [&](Table& merge, const std::string& name) {
        const bool shots = merge.m_name == Hdr::Shot;
        const std::shared_ptr<const Table> source = shots ? m_shotTable : m_stationTable;
        const std::shared_ptr<const Table> merged = shots ? m_merge->shot_table() : m_merge->station_table();
        // Shared geometry columns already are the merge's: only stored.
        const bool shared = source && merged &&
                            (source == merged || (source->column_exists(name) && merged->column_exists(name) &&
                                                  merged->column(name) == source->column(name)));
        // This return has to come before the zeroing. With a shared column, the merge's column is
        // the one that already holds the new datum, so clearing it would wipe the result in the
        // model as well.
        if (shared || !source || !source->column_exists(name)) return;
        if (zeroFirst) merge.column_set_double(name, 0.0);
        // Rows the model does not hold keep the merge's value.
        if (!source->prepMapIDForLookup()) return;
        const int32_t target = merge.column_add(name, ColumnType::Double);
        const int32_t from = source->column_index(name, -1);
        const int32_t id = merge.column_index(merge.id_column_name(), -1);
        if (id < 0) return;
        // Rows are matched through the record ID because the two tables may differ in length or
        // order. If merge row 7 has ID 1205 and the model's map gives row 3 for 1205, the value of
        // model row 3 goes into merge row 7.
        for (int64_t r = 0; r < merge.row_count(); ++r) {
            const auto row = static_cast<uint64_t>(r);
            const auto found = source->m_mapID.find(merge.getInt64(row, id));
            if (found == source->m_mapID.end()) continue;
            merge.putDouble(row, target, source->getDouble(static_cast<uint64_t>(found->second), from));
        }
    });
    saveLanded(this, QStringLiteral("Datum not saved"), QStringLiteral("datum"), m_merge->saveFailure(), stored);
}

// Reports a failure to the user and returns whether the options were stored. datumSetConstant and
// int_velocity call it before they touch the datum and stop on false; the statics calculations
// call it last, once their column is saved. m_merge must be set, which ready() has checked in
// these callers.
bool StaticsButton::saveOptions(const std::shared_ptr<DataStore>& options)
{
    return saveLanded(this, QStringLiteral("Statics options not saved"), QStringLiteral("statics options"),
                      m_merge->m_mergeFolder.child("StaticsOptions"),
                      m_merge->staticsOptions_save(options));
}

// Elevation statics need the final datum in both the shot and the station table, so this is
// checked before the user is asked for a velocity. The velocity is remembered in the options only
// after the statics column itself has been saved.
void StaticsButton::statics_elev()
{
    if (!ready()) return;
    AskUser& ask = AskUser::instance();
    if (!m_shotTable->column_exists(kFinal) || !m_stationTable->column_exists(kFinal)) {
        ask.critical(this, QStringLiteral("Cannot compute statics"), QStringLiteral("Must define final datum"));
        return;
    }
    auto options = m_merge->staticsOptions_load();
    auto* grid = new GridLayoutWidget(3, 3);
    const QString label = QStringLiteral("Replacement velocity");
    QLineEdit* edit = grid->addLabeledLineEdit(label, fromStd(options->value_get("Statics_RepVel", "10000")), 0);
    checkNumberOnAccept(edit, label, 100.0, 1000000.0);
    WidgetDialog dialog(this, QStringLiteral("Elevation statics"), grid);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const double velocity = acceptedNumber(edit);

    StaticsComputationWidget::writeElevationStatics(m_stationTable, m_shotTable, kFinal, velocity);
    if (!userSaveLanded(this, m_model->saveFailure(),
                        m_model->history_add(format_c("Elevation statics, rep vel =  %f", velocity), true, true, true)))
        return;
    options->value_set_double("Statics_RepVel", velocity);
    // The statics first; the first save that fails is told and ends the saves.
    if (modelSaveLanded(this, *m_model, m_model->geom_saveColumn("Statics_Elevation"))) saveOptions(options);
    emitDatumsModified();
}

// Fills a statics column with the vertical time from the surface down to the datum through a
// velocity that is V0 at a given elevation and grows by k per unit of depth. The sign is turned,
// so a positive time is stored as a negative static. The shot and station tables are filled by the
// same formula, then tied and saved through the model.
void StaticsButton::statics_v0_plus_kz()
{
    if (!ready()) return;
    auto options = m_merge->staticsOptions_load();
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* grid = panel->addGridLayoutWidget(0, 3, 3);
    auto option = [&](const char* key, const char* fallback) { return fromStd(options->value_get(key, fallback)); };
    QLineEdit* leName = grid->addLabeledLineEdit(QStringLiteral("Name of statics column"), option("leName", "V0KZ"), 0);
    QLineEdit* leSurface = grid->addLabeledLineEdit(QStringLiteral("Elevation at which velocity is equal to V0"),
                                                    option("leSurface", "300"), 1);
    QLineEdit* leV0 = grid->addLabeledLineEdit(QStringLiteral("V0"), option("leV0", "1000"), 2);
    QLineEdit* leK = grid->addLabeledLineEdit(QStringLiteral("k"), option("leK", "4"), 3);
    QLineEdit* leDatum = grid->addLabeledLineEdit(QStringLiteral("Intermediate datum"), option("leDatum", "-500"), 4);
    checkNumberOnAccept(leSurface, QStringLiteral("Elevation at which velocity is equal to V0"), -10000.0, 100000.0);
    checkNumberOnAccept(leV0, QStringLiteral("V0"), 1.0, 100000.0);
    // The formula below divides by k, so the lower limit must stay above zero.
    checkNumberOnAccept(leK, QStringLiteral("k"), 0.0000001, 1000.0);
    checkNumberOnAccept(leDatum, QStringLiteral("Intermediate datum"), -100000.0, 1000000.0);
    panel->addStretch(10);
    // The column's name becomes the name of its files: refused on OK, so
    // that the other values stay typed.
    auto nameOf = [leName] {
        const QString typed = leName->text().trimmed();
        return typed.isEmpty() ? QStringLiteral("V0KZ") : typed;
    };
    // Tests the full column name with its prefix, since that is what becomes a file name. An empty
    // field counts as V0KZ, which gives the column Statics_V0KZ. The same test runs on OK and
    // again after the dialog, before any option or column is changed.
    auto nameAccepted = [nameOf](QWidget* parent) {
        return Tools_Qt::pathNameAccepted(parent, QStringLiteral("Name of statics column"), "Statics_" + nameOf());
    };
    new DialogAcceptCheck(leName, nameAccepted);
    WidgetDialog dialog(this, QStringLiteral("Zero-mean statics through V0 + kZ model"), panel);
    dialog.exec();
    if (!dialog.m_accepted) return;

    const QString name = nameOf();
    const double z0 = acceptedNumber(leSurface);
    const double v0 = acceptedNumber(leV0);
    const double k = acceptedNumber(leK);
    const double datum = acceptedNumber(leDatum);
    const std::string column = "Statics_" + name.toStdString();
    if (!nameAccepted(this)) return;
    options->value_set_double("leK", k);
    options->value_set_double("leV0", v0);
    options->value_set_double("leSurface", z0);
    options->value_set_double("leDatum", datum);
    options->value_set("leName", name.toStdString());

    for (const auto& table : {m_shotTable, m_stationTable}) {
        const int32_t c = table->column_add(column, ColumnType::Float);
        const int32_t e = table->column_add("Elevation", ColumnType::Float);
        for (int64_t r = 0; r < table->row_count(); ++r) {
            const auto row = static_cast<uint64_t>(r);
            const double elevation = table->getDouble(row, e);
            const double d = elevation - datum;
            double t = 0.0;
            // Rows below the datum, or no more than half a unit above it, get zero. This also
            // keeps the argument of the logarithm above 1.
            if (d > 0.5) {
                // Velocity at the surface, and then the integral of 1/v over the depth d, in
                // milliseconds. With the default values and an elevation of 300, d is 800 and top
                // is 1000, so t = ln(800 * 4 / 1000 + 1) * 1000 / 4, about 358.8. At elevation
                // 600, top would be -200; the floor of 50 replaces it and keeps the division and
                // the logarithm valid.
                const double top = v0 - (elevation - z0) * k;
                t = std::log(d * k / std::max(50.0, top) + 1.0) * 1000.0 / k;
            }
            table->putDouble(row, c, -t);
        }
    }
    // The tie comes first, so that the file receives the tied values. The && skips the save when
    // the tie fails, and the options are stored only when both succeed.
    if (modelSaveLanded(this, *m_model, m_model->geom_tieColumns(0.0, column, -999.0, 1999.0) &&
                                            m_model->geom_saveColumn(column)))
        saveOptions(options);
    emitDatumsModified();
}

// Writes input minus other column into the output column of the current model's shot and station
// tables. Rows are paired by position, so the same row must stand for the same record in both
// models. The result is saved with the current model; the other model is only a source of values.
void StaticsButton::statics_difference()
{
    if (!ready()) return;
    AskUser& ask = AskUser::instance();
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* grid = panel->addGridLayoutWidget(0, 3, 3);
    ComboStringList* input = grid->addLabeledComboStringListFrom(QStringLiteral("Input column name"), 0,
                                                                Tools_Qt::toStringList(m_model->geom_columnNames()));
    QLineEdit* output =
        grid->addLabeledLineEdit(QStringLiteral("Output (Difference) column name"), QStringLiteral("Difference"), 1);
    auto* other = new MergeModel_ColumnWidget(m_merge, QStringLiteral("Select column from other model"));
    panel->addWidget(other, 0);
    panel->addStretch(10);
    // The output column's name becomes the name of its file: refused on OK,
    // so that the columns chosen stay.
    auto outputAccepted = [output](QWidget* parent) {
        return Tools_Qt::pathNameAccepted(parent, QStringLiteral("Output (Difference) column name"),
                                          output->text().trimmed());
    };
    new DialogAcceptCheck(output, outputAccepted);
    WidgetDialog dialog(this, QStringLiteral("Compute column difference"), panel);
    dialog.exec();
    if (!dialog.m_accepted) return;

    const QString title = QStringLiteral("Cannot compute difference");
    const std::string out = output->text().trimmed().toStdString();
    const std::string in = input->currentText().toStdString();
    const std::string modelName = other->m_listModel->currentText().toStdString();
    const std::string otherColumn = other->m_listColumn->currentText().toStdString();
    if (in.empty()) return;
    // Names shorter than two characters, empty ones included, are refused before any model is
    // loaded.
    if (otherColumn.size() < 2 || modelName.size() < 2) {
        ask.critical(this, title, QStringLiteral("Other model/column not valid"));
        return;
    }
    // The same test as on OK, applied to the trimmed text that was read into out, before a model
    // is loaded or a column is added.
    if (!outputAccepted(this)) return;
    std::shared_ptr<Model_Base> model;
    // The case numbers depend on the order of the entries in the widget's type list: delay time,
    // VNS, AANS. If that order changes, the cases must change with it. An index outside them
    // leaves model null, which is told below as a failure to load.
    switch (other->m_cmbModelType->currentIndex()) {
    case 0: model = m_merge->delayTime_get(modelName, false); break;
    case 1: model = m_merge->vns_get(modelName, false); break;
    case 2: model = m_merge->aans_get(modelName, false); break;
    default: break;
    }
    const auto otherShots = model ? model->table_shot() : nullptr;
    const auto otherStations = model ? model->table_station() : nullptr;
    if (!otherShots || !otherStations) {
        ask.critical(this, title, QStringLiteral("Failed to load other model"));
        return;
    }
    // The two models are compared row by row.
    if (otherShots->row_count() != m_shotTable->row_count() ||
        otherStations->row_count() != m_stationTable->row_count()) {
        ask.critical(this, title, QStringLiteral("Other model has a different number of rows"));
        return;
    }
    const std::pair<std::shared_ptr<Table>, std::shared_ptr<Table>> pairs[] = {{m_shotTable, otherShots},
                                                                               {m_stationTable, otherStations}};
    for (const auto& [mine, theirs] : pairs) {
        const int32_t e = theirs->column_add(otherColumn, ColumnType::Double);
        const int32_t i = mine->column_add(in, ColumnType::Double);
        const int32_t o = mine->column_add(out, ColumnType::Double);
        for (int64_t r = 0; r < mine->row_count(); ++r) {
            const auto row = static_cast<uint64_t>(r);
            // Both inputs are read before the row is written, so the output may be the input
            // column itself. An input of 12.5 and 10 in the other model give 2.5.
            mine->putDouble(row, o, mine->getDouble(row, i) - theirs->getDouble(row, e));
        }
    }
    modelSaveLanded(this, *m_model, m_model->geom_saveColumn(out));
    emitDatumsModified();
}

// Sets one constant for all rows of the datum column. The order matters: the history entry and the
// options are saved first, and a failure in either returns before the tables change. The merge
// gets the datum last, from the model tables just filled.
void StaticsButton::datumSetConstant(bool final)
{
    if (!ready()) return;
    const char* column = final ? kFinal : kIntermediate;
    auto options = m_merge->staticsOptions_load();
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* grid = panel->addGridLayoutWidget(0, 3, 3);
    const QString label = final ? QStringLiteral("Final datum") : QStringLiteral("Intermediate datum");
    QLineEdit* edit = grid->addLabeledLineEdit(label, fromStd(options->value_get(column, "1000")), 0);
    constexpr double kDatumMin = -10000.0, kDatumMax = 100000.0;
    checkNumberOnAccept(edit, label, kDatumMin, kDatumMax);
    panel->addStretch(10);
    WidgetDialog dialog(this, final ? QStringLiteral("Flat final datum") : QStringLiteral("Flat intermediate datum"),
                        panel);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const double value = acceptedNumber(edit);
    if (!userSaveLanded(
            this, m_model->saveFailure(),
            m_model->history_add(
                format_c(final ? "Final datum modification: %f" : "Intermediate datum modification: %f", value), true,
                true, true)))
        return;
    options->value_set_double(column, value);
    // Options that cannot be saved leave the datum as it was.
    if (!saveOptions(options)) return;
    m_shotTable->column_set_double(column, value);
    m_stationTable->column_set_double(column, value);
    storeDatumInMerge(column);
    emitDatumsModified();
}

// Derives the datum from an existing column in three steps on each model: copy, smooth, shift.
// Unlike the constant and the import, the tables change before the history is written, so a
// snapshot is taken to undo a calculation that fails part-way.
void StaticsButton::datumCompute(bool final)
{
    if (!ready()) return;
    const char* column = final ? kFinal : kIntermediate;
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* grid = panel->addGridLayoutWidget(0, 3, 3);
    ComboStringList* source = grid->addLabeledComboStringListFrom(
        QStringLiteral("Select column"), 0, DatabaseActions::common_columns(m_shotTable, m_stationTable));
    source->selectText(QStringLiteral("Elevation"));
    const QString radiusLabel = QStringLiteral("Smoothing radius (ft/m)");
    const QString shiftLabel = QStringLiteral("Vertical shift (positive moves up)");
    QLineEdit* leRadius = grid->addLabeledLineEdit(radiusLabel, QStringLiteral("1000"), 1);
    QLineEdit* leShift =
        grid->addLabeledLineEdit(shiftLabel, final ? QStringLiteral("0") : QStringLiteral("-1000"), 2);
    // OK keeps the dialog, and what was typed, until both fields read
    // within what the smoothing takes and the shifts a datum may have.
    constexpr double kRadiusMin = 50.0, kRadiusMax = 100000.0, kShiftMin = -20000.0, kShiftMax = 100000.0;
    checkNumberOnAccept(leRadius, radiusLabel, kRadiusMin, kRadiusMax);
    checkNumberOnAccept(leShift, shiftLabel, kShiftMin, kShiftMax);
    panel->addStretch(10);
    WidgetDialog dialog(this, final ? QStringLiteral("Compute final datum") : QStringLiteral("Compute intermediate datum"),
                        panel);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const std::string from = source->currentText().toStdString();
    const double radius = acceptedNumber(leRadius);
    const double shift = acceptedNumber(leShift);
    if (from.empty()) return;

    // The datum as it was, in the merge's tables and the models' (which may
    // share the merge's columns): a step that fails puts it back, in memory
    // and in the column files of the models already computed.
    ColumnSnapshot before({m_merge->shot_table(), m_merge->station_table()}, {m_shotTable, m_stationTable}, column);
    // Because the setters leave one typed pointer set, the list holds that one model; the loop and
    // its undo are written for several. The raw pointers stay valid through the loop because the
    // members keep owning the models.
    std::vector<Model_Base*> models;
    if (final) {
        for (Model_Base* m : {static_cast<Model_Base*>(m_modelVNS.get()), static_cast<Model_Base*>(m_modelAANS.get()),
                              static_cast<Model_Base*>(m_modelDT.get())})
            if (m) models.push_back(m);
    } else {
        for (Model_Base* m : {static_cast<Model_Base*>(m_modelAANS.get()), static_cast<Model_Base*>(m_modelVNS.get()),
                              static_cast<Model_Base*>(m_modelDT.get())})
            if (m) models.push_back(m);
    }
    // The first column or grid that cannot be stored ends the computation.
    for (size_t i = 0; i < models.size(); ++i) {
        Model_Base* model = models[i];
        if (final) model->geom_replaceModelColumns(std::string());
        // Each step works on the result of the one before it, and || stops at the first that
        // fails.
        if (!model->geom_copyColumn(from, column) || !model->grid_smooth(column, radius) ||
            !model->geom_setColumn(column, shift)) {
            // Read before the undo, because the saves below could replace the model's record of
            // what failed.
            const RootPath failure = model->saveFailure();
            // Memory is put back before the files, since geom_saveColumn writes what the tables
            // hold at that moment. The loop runs up to and including model i, which may have
            // stored part of its work before it failed.
            before.restore();
            // The models changed so far get their columns back. Told once,
            // below: a column file that cannot be put back either is part of
            // the same failure.
            for (size_t j = 0; j <= i; ++j) static_cast<void>(models[j]->geom_saveColumn(column));
            refreshTables();
            userSaveLanded(this, failure, false);
            return;
        }
    }
    refreshTables();
    // These calls build one history entry. The last one passes true as its final argument, and its
    // result decides whether the datum goes on to the merge.
    m_model->history_add(final ? "Final datum computation:" : "Intermediate datum computation:", true, true, false);
    m_model->history_add("  Column = " + from, false, false, false);
    m_model->history_add(format_c("  Smoothing radius = %f", radius), false, false, false);
    if (!userSaveLanded(this, m_model->saveFailure(),
                        m_model->history_add(format_c("  Vertical shift = %f", shift), false, false, true)))
        return;
    storeDatumInMerge(column);
    emitDatumsModified();
}

// Interpolates the datum at the shots and stations from the points of a column chosen in another
// project or model. The history is saved before the tables are filled, so a failure there leaves
// the datum as it was.
void StaticsButton::datumImport(bool final)
{
    if (!ready()) return;
    const char* column = final ? kFinal : kIntermediate;
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* selector = new ModelGeometry_ColumnWidget(QStringLiteral("Existing database column"), false, true, true, true);
    panel->addWidget(selector, 0);
    panel->addStretch(10);
    WidgetDialog dialog(this,
                        final ? QStringLiteral("Import final datum from another project/model")
                              : QStringLiteral("Import intermediate datum from another project/model"),
                        panel);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const auto points = selector->columnInterpolator();
    // At least two points are required; no selection and a column with a single point are refused
    // with the same message.
    if (!points || points->count() <= 1) {
        AskUser::instance().critical(this, QStringLiteral("Cannot import"), QStringLiteral("Valid column not selected"));
        return;
    }
    m_model->history_add(final ? "Final datum modification:" : "Intermediate datum modification:", true, true, false);
    if (!userSaveLanded(this, m_model->saveFailure(),
                        m_model->history_add(QStringLiteral("  Import from %1/%2/%3")
                                                 .arg(selector->m_listProject->currentText(),
                                                      selector->m_listModel->currentText(),
                                                      selector->m_listColumn->currentText())
                                                 .toStdString(),
                                             false, false, true)))
        return;
    points->interpolate_table(m_shotTable, column);
    points->interpolate_table(m_stationTable, column);
    storeDatumInMerge(column);
    emitDatumsModified();
}

// The menu entries are connected to slots without arguments, so each has a small slot of its own
// that supplies the flag: true for the final datum, false for the intermediate one.
void StaticsButton::final_setConst() { datumSetConstant(true); }
void StaticsButton::final_compute() { datumCompute(true); }
void StaticsButton::final_import() { datumImport(true); }
void StaticsButton::int_setConst() { datumSetConstant(false); }
void StaticsButton::int_compute() { datumCompute(false); }
void StaticsButton::int_import() { datumImport(false); }

// Sets the intermediate datum from the depth at which a VNS or AANS model reaches the given
// velocity. A delay-time model is refused, as neither calculation below takes one. The velocity is
// saved before any table changes, and a model step that fails is undone from the snapshot.
void StaticsButton::int_velocity()
{
    if (!ready()) return;
    if (!m_modelAANS && !m_modelVNS) {
        AskUser::instance().critical(this, QStringLiteral("Cannot compute"),
                                     QStringLiteral("Requires either VNS or AANS model"));
        return;
    }
    auto options = m_merge->staticsOptions_load();
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* grid = panel->addGridLayoutWidget(0, 3, 3);
    const QString label = QStringLiteral("Compute depth at this velocity:");
    QLineEdit* edit = grid->addLabeledLineEdit(label, fromStd(options->value_get("DatumVelocity", "15000")), 0);
    checkNumberOnAccept(edit, label, 11.0, 100000.0);
    panel->addStretch(10);
    WidgetDialog dialog(this, QStringLiteral("Depth computed using velocity"), panel);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const double velocity = acceptedNumber(edit);
    options->value_set_double("DatumVelocity", velocity);
    // Options that cannot be saved leave the datum as it was.
    if (!saveOptions(options)) return;

    const auto shots = m_merge->shot_table();
    const auto stations = m_merge->station_table();
    // The datum as it was, in the merge's tables and the models': a model
    // step that fails puts it back, as the final datum's computation does.
    std::vector<Model_Base*> models;
    for (Model_Base* m : {static_cast<Model_Base*>(m_modelVNS.get()), static_cast<Model_Base*>(m_modelAANS.get())})
        if (m) models.push_back(m);
    std::vector<std::shared_ptr<Table>> tables;
    for (Model_Base* m : models) {
        tables.push_back(m->table_shot());
        tables.push_back(m->table_station());
    }
    ColumnSnapshot before({shots, stations}, tables, kIntermediate);
    // Evaluated when called, so the two log lines show whether the merge's tables had the datum
    // column before and after the calculation.
    const auto state = [&] {
        return std::string(" geometry_Shot ") + (shots->column_exists(kIntermediate) ? "1" : "0") +
               " geometry_Station " + (stations->column_exists(kIntermediate) ? "1" : "0");
    };
    std::cout << "StaticsButton::int_velocity() START " << state() << std::endl;
    for (size_t i = 0; i < models.size(); ++i) {
        Model_Base* model = models[i];
        model->geom_replaceModelColumns(std::string());
        // The list holds VNS and AANS models only, so a model that is not the VNS one goes to the
        // AANS calculation. Another kind added to the list would need its own branch here.
        const bool done = model == m_modelVNS.get() ? Tools_VNS::compute_intermediate_datum(m_modelVNS, velocity)
                                                    : Tools_AANS::datum_atVelocity(m_modelAANS, velocity);
        if (!done) {
            const RootPath failure = model->saveFailure();
            before.restore();
            // Told once, below: a column file that cannot be put back either
            // is part of the same failure.
            for (size_t j = 0; j <= i; ++j) static_cast<void>(models[j]->geom_saveColumn(kIntermediate));
            refreshTables();
            userSaveLanded(this, failure, false);
            return;
        }
    }
    std::cout << "StaticsButton::int_velocity() END " << state() << std::endl;
    refreshTables();
    // Passes true so that, where the columns are not shared, merge rows without a record in the
    // model become 0. A row that held 450 from an earlier datum would otherwise keep it beside the
    // new values.
    storeDatumInMerge(kIntermediate, true);
    emitDatumsModified();
}

}  // namespace Tarnwick
