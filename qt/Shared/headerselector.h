#pragma once

// Two building blocks of option panels: a pair of editable lists in a
// caller's grid naming one trace header (table and column), and named sets
// of window options, one record per file in a folder.

#include "data/Shared/rootpath.h"
#include "qt/Shared/boxlayoutwidget.h"

#include <QObject>
#include <QString>

#include <memory>
#include <string>

namespace Tarnwick {

class ColorLabel;
class ComboStringList;
class DataStore;
class GatherDictionary;

class HeaderSelectorWidget_Grid : public QObject {
    Q_OBJECT
public:
    // The column list beside the table list (sameRow) or on the next row
    // with its own label. `plainLabels` makes the labels with addColorLabel
    // instead of addLabelLeft.
    HeaderSelectorWidget_Grid(GridLayoutHelpers& grid, int row, const QString& tableLabel, const QString& columnLabel,
                              bool sameRow, bool plainLabels = false);

    void setHeaderMap(std::shared_ptr<GatherDictionary> map);
    // The preferred names; shown in the empty lists' edit fields until a
    // header source is set.
    void setTable(const QString& table);
    void setColumn(const QString& column);
    // The list's text when the list has items and the text at least 2
    // characters, else the preferred name (also while the list is empty).
    QString tableName() const;
    QString columnName() const;
    // Enables or disables both lists; the labels show their own text in
    // black when in use, "Not in use" in red when not.
    void setInUse(bool inUse);

    bool m_sameRow;
    ColorLabel* m_tableLabel = nullptr;
    ColorLabel* m_columnLabel = nullptr;
    QString m_tableLabelText;
    QString m_columnLabelText;
    QString m_prefTable;
    QString m_prefColumn;
    bool m_mapSet = false;
    ComboStringList* m_tables = nullptr;
    ComboStringList* m_columns = nullptr;
    std::shared_ptr<GatherDictionary> m_map;

Q_SIGNALS:
    void changed();

public Q_SLOTS:
    void reloadColumn();
    void handleTable();
    void handleColumn();
};

// One row: "Options", the list of the folder's option files, "Reload
// options", "New options" and "Save".
class GuiOptionsSelectionWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    explicit GuiOptionsSelectionWidget(const RootPath& folder);

    RootPath m_folder;
    RootPath m_currentFile;
    std::shared_ptr<DataStore> m_options;
    ComboStringList* m_list = nullptr;

    // Saves the current record as `name` in the folder and selects it; a name
    // of one character or fewer does nothing, one that cannot be a file name
    // is refused with a message. False when nothing was saved.
    bool createOptions(const QString& name);

Q_SIGNALS:
    void changed();
    void saveOptions();

public Q_SLOTS:
    void handleCombo();
    void reloadList();
    void newOptions();
    void save();
};

}  // namespace Tarnwick
