#pragma once

// The SEG-Y header map editor: the lower pane of the first tab of the SEG-Y
// map editor window. It edits the window's shared header dictionary in place,
// writes it to its ".segy_csv" file after every change, and shows next to
// each entry the decoded values of five consecutive traces of the window's
// shared SEG-Y file. A typed byte position or scalar is a change once its
// edit is finished (Return, Tab, a click elsewhere) or the window closes.

#include "data/Shared/rootpath.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/retriedsave.h"

#include <QIcon>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;

namespace Tarnwick {

class ColorLabel;
class ComboStringList;
class Segy;
class SegyDictionary;

// The button at the head of a grid row; `clicked(int)` carries the row and
// fires on press.
class SegyMapStatusButton : public QPushButton {
    Q_OBJECT
public:
    explicit SegyMapStatusButton(int index, QWidget* parent = nullptr);

    int m_index = 0;

Q_SIGNALS:
    void clicked(int row);

public Q_SLOTS:
    void handleClicked();
};

// The entry grid: one row of controls per dictionary entry, then the add row
// (its button adds an entry "None"/"None"); an entry row's button removes the
// entry. The grid has max(50, entries + 1) rows; it grows when the
// dictionary holds more entries. Controls are placed by hand.
class SegyMapWidgets : public QWidget {
    Q_OBJECT
public:
    SegyMapWidgets(std::shared_ptr<Segy> segy, std::shared_ptr<SegyDictionary> dictionary);
    ~SegyMapWidgets() override;

    // The controls into the dictionary (nothing while refilling); with
    // `emitModified`, and when a control changed an entry, then `modified()`
    // and a refill.
    void getInfoFromWidgets(bool emitModified);
    // A changed `edit` whose text its check refuses (said under its
    // caption) shows `kept` again.
    void refuseUnread(QLineEdit* edit, bool changed, const QString& kept);
    void placeWidgets();
    int rowCount() const { return m_rowCount; }

    // Choices of the type combos, by index.
    static constexpr int32_t kDiskTypes[5] = {1, 2, 8, 5, 4};
    static constexpr int32_t kDatabaseTypes[3] = {1, 3, 6};

    QIcon m_entryIcon;
    QIcon m_addIcon;
    bool m_updating = true;
    // 0-based index of the first of the five traces shown.
    int64_t m_firstTrace = 0;
    std::shared_ptr<Segy> m_segy;
    std::shared_ptr<SegyDictionary> m_dictionary;
    QList<QLabel*> m_captions;  // "Table" ... "Scalar", "Trace #1 value" ... "Trace #5 value"
    QList<SegyMapStatusButton*> m_statusButtons;
    // Whether the row's button shows the add icon (none set yet counts so).
    QList<bool> m_statusIsAdd;
    QList<ComboStringList*> m_tableCombos;
    QList<ComboStringList*> m_columnCombos;
    QList<QLineEdit*> m_byteEdits;
    QList<ComboStringList*> m_diskTypeCombos;
    QList<ComboStringList*> m_databaseCombos;
    QList<ComboStringList*> m_operationCombos;
    QList<QLineEdit*> m_scalarEdits;
    QList<QLabel*> m_valueLabels[5];
    int m_rowCount = 0;
    // The entries the last refill put into the rows.
    int m_filledEntries = 0;

    // What a row's controls show.
    struct RowShown {
        QString table, column, byte, scalar;
        int disk = -1, database = -1, operation = -1;
        bool operator==(const RowShown& other) const;
    };
    // What the last refill showed in each entry row. Only the controls that
    // no longer show it are read back, and only rows the user edited are
    // marked changed: an entry's values that its controls cannot show (a
    // database type outside the choices, a column name the list shows in
    // other letter case, bytes that are not UTF-8) stay as they are.
    QList<RowShown> m_shown;

Q_SIGNALS:
    void modified();

public Q_SLOTS:
    void handleStatusButton(int row);
    void handleEdits();
    void handleComboEdit(const QString& text);
    // Refills every row from the dictionary, then the values of the five
    // traces from the SEG-Y file.
    void updateWidgets();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ComboStringList* addCombo(const QStringList& items, bool editable);
    RowShown shownIn(int row) const;
    // Makes rows until there are `rows`.
    void ensureRows(int rows);
    // The five traces' values; false (nothing shown) without a file of at
    // least five traces.
    bool showValues();
};

// The tool row, the dictionary's file name and the scrolled grid.
class SegyDictionaryEditorWidget : public BoxLayoutWidget, public UnsavedEdits {
    Q_OBJECT
public:
    SegyDictionaryEditorWidget(std::shared_ptr<Segy> segy, std::shared_ptr<SegyDictionary> dictionary);
    ~SegyDictionaryEditorWidget() override;

    // Before the window closes: the value being typed is taken and saved,
    // and a failed save is tried again; what is still unsaved (a map with
    // entries that no file holds yet, or a failed save), or empty.
    QString saveUnsavedEdits() override;

    // The dictionary file the map is saved to; none before one is named.
    RootPath m_file;
    std::shared_ptr<Segy> m_segy;
    std::shared_ptr<SegyDictionary> m_dictionary;
    SegyMapWidgets* m_mapWidgets = nullptr;
    ColorLabel* m_fileLabel = nullptr;

public Q_SLOTS:
    void open();
    // Writes the dictionary to its file, without a dialog; the first of a
    // run of failed saves is told (RetriedSave), and the next change or the
    // window's closing tries again. Without a file the map stays in memory,
    // unsaved.
    void save();
    // The "Save" button: save(), or, while no file is named, "Save as".
    void handleSaveButton();
    void saveAs();
    void newMap_Prestack();
    void newMap_Stack();
    void add_time_entries();
    void handleFileNameChanged();

private:
    // The new-map dialog; empty when cancelled.
    QString askNewMapName();
    void newMap(bool prestack);

    RetriedSave m_save{QStringLiteral("header map")};
    // The map holds edits that no file holds: made while no file was named,
    // or their save failed.
    bool m_unsaved = false;
};

}  // namespace Tarnwick
