#pragma once

// The SEG-Y map editor: pick a SEG-Y file, look at its textual, binary and
// raw trace headers, build its header map, try the map in the other tabs,
// scan the file's sort order, and start the exports and the synthetic-data
// dialogs. The window owns one `Segy` and one `SegyDictionary` and hands both
// to every page it builds, so that all pages see the same file and map.

#include "data/Shared/rootpath.h"

#include <QTabWidget>

#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QTimer;

namespace Tarnwick {

class BoxLayoutWidget;
class ColorLabel;
class DataStore;
class Segy;
class SegyDictionary;
class SegyDictionaryEditorWidget;
class SegyScanRawHeaderWidget;
class SegyTestImportWidget;
class SegyWidget_GatherView;
class SegyWidget_GeometryParser;
class SegyWidget_GridAnalysis;
class SimpleTableWidget;

// Object name "SegyWidget". Built without a parent (the parent argument is
// ignored). With the flag false (both of its creators) the last tabs are
// "Trace viewer" and "Grid extract"; with it true a single "Neural network
// test" tab holds the geometry parser.
class SegyWidget : public QTabWidget {
    Q_OBJECT
public:
    SegyWidget(bool flag, QWidget* parent);
    ~SegyWidget() override;

    // "Select SEG-Y file" answered with `name`: the file is opened, the
    // status, the database name and the header views follow.
    void openFile(const QString& name);

    bool m_flag = false;
    std::shared_ptr<Segy> m_segy;
    std::shared_ptr<SegyDictionary> m_dictionary;
    // The SQLite database named after the file: its folder, its name up to
    // the first ".", then ".db".
    RootPath m_sqlitePath;
    ColorLabel* m_statusLabel = nullptr;
    QListWidget* m_textHeaderList = nullptr;
    QRadioButton* m_ebcdicRadio = nullptr;
    QRadioButton* m_asciiRadio = nullptr;
    SimpleTableWidget* m_binaryHeaderTable = nullptr;
    SegyDictionaryEditorWidget* m_dictionaryEditor = nullptr;
    SegyScanRawHeaderWidget* m_scanRawHeaderWidget = nullptr;
    SegyTestImportWidget* m_testImportWidget = nullptr;
    SimpleTableWidget* m_traceHeaderTable = nullptr;
    QComboBox* m_rawTypeCombo = nullptr;
    QLineEdit* m_firstTraceEdit = nullptr;
    SegyWidget_GatherView* m_gatherView = nullptr;
    SegyWidget_GridAnalysis* m_gridAnalysis = nullptr;
    SegyWidget_GeometryParser* m_geometryParser = nullptr;
    int32_t m_pingCount = 0;
    QTimer* m_timer = nullptr;

    // The type codes of the raw trace-header choices, by index.
    static constexpr int32_t kRawTypes[5] = {1, 2, 5, 4, 8};

public Q_SLOTS:
    void ipc_ping_test(std::shared_ptr<DataStore> message);
    void first_raw_changed();
    // Every 5 s: a ping test message with the next count. Stores no options.
    void options_save_to_storage();
    void handleFilesChanged();
    void handleParserModified();
    void export_two_header();
    void exportUsingPolygon();
    void exportChunks();
    void exportShotChunks();
    void exportPiece();
    void exportFiltered();
    void exportSQLITE();
    void create_synthetic_3D();
    void create_synthetic_2D();
    void export_shot_memory_sort();
    void test_sqlite();
    void sort_scan();
    void rawTypeCombo(int index);
    void reloadAll();
    void open();

public:
    // The database beside a SEG-Y file: its folder, the first non-empty
    // piece of its file name split at ".", trimmed, then ".db".
    static RootPath databaseName(const RootPath& segy);

private:
    // A valid file with a name, and with `prestack` the prestack map entries.
    bool exportReady(bool prestack) const;
    // False, after "Cannot export" / "The output file is the input file",
    // when one of the outputs is the open file itself (through links too).
    bool outputAccepted(const std::vector<RootPath>& outputs);
    // The open file's path, "_" and k for k = 1 .. count.
    std::vector<RootPath> numberedNames(int32_t count) const;
    BoxLayoutWidget* createFilePage();
    void showFileStatus();
    // The first-trace edit, clamped to 1 .. min(trace count, 2,000,000,000).
    int firstTrace();
};

}  // namespace Tarnwick
