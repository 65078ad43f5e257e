#pragma once

#include <QSplitter>

#include <memory>

class QCheckBox;
class QLineEdit;

namespace Tarnwick {

class ColorLabel;
class Painter_CompositeWidget;
class PR_Table;
class Segy;
class SegyDictionary;
class SimpleTableWidget;
class Table;

// The "Test prestack import" tab of the SEG-Y map editor: a trial of the
// header map on the first traces of the file, read the way a prestack import
// reads them. It extracts the shots and stations, counts them, tells whether
// the file is sorted by shot and by station and whether every location keeps
// one position, maps the positions and lists both tables. It works on the
// window's shared file and header map.
class SegyTestImportWidget : public QSplitter {
    Q_OBJECT
public:
    SegyTestImportWidget(std::shared_ptr<Segy> segy, std::shared_ptr<SegyDictionary> dictionary);
    ~SegyTestImportWidget() override;

    std::shared_ptr<Segy> m_segy;
    std::shared_ptr<SegyDictionary> m_dictionary;
    std::shared_ptr<Table> m_shotTable;
    std::shared_ptr<Table> m_shotTableSorted;
    std::shared_ptr<Table> m_stationTable;
    std::shared_ptr<Table> m_stationTableSorted;

    QLineEdit* m_maxTracesEdit = nullptr;
    ColorLabel* m_shotCount = nullptr;
    ColorLabel* m_stationCount = nullptr;
    ColorLabel* m_traceCount = nullptr;
    ColorLabel* m_shotSorted = nullptr;
    ColorLabel* m_stationSorted = nullptr;
    ColorLabel* m_shotConsistent = nullptr;
    ColorLabel* m_stationConsistent = nullptr;
    QCheckBox* m_shotSortCheck = nullptr;
    QCheckBox* m_stationSortCheck = nullptr;
    SimpleTableWidget* m_shotView = nullptr;
    SimpleTableWidget* m_stationView = nullptr;
    Painter_CompositeWidget* m_plot = nullptr;

public Q_SLOTS:
    // Refused with "Cannot scan" / "Map does not have required prestack
    // entries" (everything left cleared) when the map lacks a prestack entry.
    void scan();
    // Each table view shows its sorted or file-order table after its box.
    void sort();

private:
    void clearResults();
};

}  // namespace Tarnwick
