#pragma once

// The well collection window: a well list loaded from CSV, a catalogue of
// the LAS files below a folder, the collection's SQLite file in an SQL
// editor, and one LAS file's curves and header sections in tabs.

#include "data/Shared/rootpath.h"

#include <QSplitter>

#include <memory>
#include <set>
#include <string>
#include <vector>

class QLabel;
class QTabWidget;

namespace Tarnwick {

class FileSelectorWidget;
class SimpleTableWidget;
class SqliteWidget;
class WellLogCollection;
class WellLogParser;

// Above, the well list with its two actions beside the LAS file viewer;
// below, across the width, the SQL editor on the collection's
// "marlowind_sqlite.db". The well list shows the last list read: the CSV's
// wells, or the LAS files of the last scan. The collection
// lives in the data root's "WellCollection" folder. Object name
// "WellCollectionWidget". GUI thread only.
class WellCollectionWidget : public QSplitter {
    Q_OBJECT
public:
    explicit WellCollectionWidget(QWidget* parent = nullptr);
    ~WellCollectionWidget() override;

    // Registers every valid LAS file below the folder, depth first, entries
    // in name order ignoring case; each folder once, however many links
    // lead to it.
    void walk(const RootPath& folder, std::set<std::string>& visited);

    SimpleTableWidget* m_wellTable = nullptr;
    QLabel* m_wellLabel = nullptr;
    SqliteWidget* m_sqlWidget = nullptr;
    std::shared_ptr<WellLogCollection> m_collection;
    std::shared_ptr<WellLogParser> m_parser;
    QTabWidget* m_lasTabs = nullptr;
    std::vector<QWidget*> m_lasPages;
    FileSelectorWidget* m_lasFile = nullptr;

public Q_SLOTS:
    void handleParserFile(QWidget* sender);
    void loadWellCSV();
    void scanPathForLAS();
};

}  // namespace Tarnwick
