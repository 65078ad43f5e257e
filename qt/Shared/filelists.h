#pragma once

// Titled lists of input files for the imports: plain file names, or SEG-Y
// files scanned whenever the list changes (sort order, traces, samples,
// interval and length per file, and whether all share one shot or station
// order).

#include "data/Shared/rootpath.h"

#include <QGroupBox>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QLineEdit;
class QListWidget;

namespace Tarnwick {

class ColorLabel;
class SimpleTableWidget;
class Table;

// What both lists share: the names in the order added, and how they are
// added (files through the open-files dialog, or one folder).
class FileListBox : public QGroupBox {
    Q_OBJECT
public:
    std::vector<std::string> selectedFiles() const;

    QStringList m_files;
    QString m_filter;
    bool m_selectFiles = true;

Q_SIGNALS:
    void valueChanged(QWidget* sender);

public Q_SLOTS:
    void handleAdd();
    void handleClear();

protected:
    explicit FileListBox(const QString& title);
    // Rebuilds what the list shows.
    virtual void refresh() = 0;
};

class MultiFileSelectionWidget : public FileListBox {
    Q_OBJECT
public:
    explicit MultiFileSelectionWidget(const QString& title);

    void reloadList();

    QListWidget* m_list = nullptr;

protected:
    void refresh() override { reloadList(); }
};

class MultiSegyFileSelectionWidget : public FileListBox {
    Q_OBJECT
public:
    explicit MultiSegyFileSelectionWidget(const QString& title);

    std::shared_ptr<Table> m_table;
    SimpleTableWidget* m_tableWidget = nullptr;
    ColorLabel* m_status = nullptr;
    QLineEdit* m_leScanCount = nullptr;
    RootPath m_dictionaryFile;
    bool m_shotSortOnly = false;
    int64_t m_totalTraces = 0;
    std::string m_sort = "Invalid";
    bool m_sortValid = false;
    // Why the header map does not fit the listed files (the first file it
    // does not fit); empty when it fits them all. Shown in the status instead
    // of a sort order.
    QString m_mapMisfit;
    // Why a listed file cannot be imported whole (the first such file): it
    // ends inside a trace, or a trace header the scan passed gives another
    // length than its first; empty when none is known.
    QString m_notWhole;

    // A file of the header's size or less is no SEG-Y file: it is marked
    // without being opened.
    static constexpr int64_t kHeaderBytes = 3600;

public Q_SLOTS:
    void reloadWidget();

protected:
    void refresh() override { reloadWidget(); }
};

}  // namespace Tarnwick
