#pragma once

#include "data/Shared/rootpath.h"

#include <QSplitter>

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;

namespace Tarnwick {

class Model_ColumnWidget;
class Painter_CompositeWidget;
class PR_Table;
class Program_Merge;
class Table;

// The "Crossplots" tab: a colour column of a model's shots and stations over
// two axis columns (Easting and Northing by default). Model columns replace
// the merge's columns of the same name.
class GeometryWidget_Crossplot : public QSplitter {
    Q_OBJECT
public:
    explicit GeometryWidget_Crossplot(const std::shared_ptr<Program_Merge>& merge);
    ~GeometryWidget_Crossplot() override;

    // The listed columns of one table folder of a model ("ShotTable" with
    // table "Shot", or the station pair); null, without touching the file
    // system, when no model folder is given or the folder does not exist.
    static std::shared_ptr<Table> modelColumns(const RootPath& modelFolder, const std::string& tableFolder,
                                               const std::string& tableName, const std::vector<std::string>& names);

    // The map plot added to the right of the splitter's panel, taking the
    // width.
    static Painter_CompositeWidget* addMapPlot(QSplitter& splitter);
    // The merge's shot and station tables with their ID column and the
    // table folder and name a model keeps them under; `use` marks the sides
    // chosen.
    struct TableSide {
        bool use;
        const char* id;
        const char* folder;
        const char* name;
        std::shared_ptr<const Table> table;
    };
    static std::vector<TableSide> tableSides(Program_Merge& merge, bool useShot, bool useStation);
    // The table drawn as symbols of `symbolSize` coloured by `colorColumn`
    // over the two axis columns, thinned out when `thinOut`.
    static std::shared_ptr<PR_Table> colorSymbols(const std::shared_ptr<const Table>& table, const std::string& xColumn,
                                                  const std::string& yColumn, const std::string& colorColumn,
                                                  bool thinOut, int symbolSize);

    std::shared_ptr<Program_Merge> m_merge;
    Model_ColumnWidget* m_columns = nullptr;
    QLineEdit* m_leSymbolSize = nullptr;
    QCheckBox* m_chkDecimate = nullptr;
    Painter_CompositeWidget* m_plot = nullptr;

public Q_SLOTS:
    void loadPlot();
};

}  // namespace Tarnwick
