#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class QLineEdit;
class QTableWidgetItem;

namespace Tarnwick {

class DataStore;
class SimpleTableWidget;
class Table;

// The table of the batch jobs announced by inter-process messages, one row
// per job process id ("PID" of the job record) in the order the ids were
// first heard, from every host the messages reach. It follows the process's
// message receiver by itself and needs nothing from its host window. Each
// cell shows the text the job wrote, as plain text. "Kill Selected PID" ends
// a local process by its id after asking; the rows of that id then read
// "Halted" until "Reload table" or the id's next update.
class JobMonitorWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    JobMonitorWidget();
    ~JobMonitorWidget() override;

    // The columns of the jobs table, in order.
    enum Column {
        ColName,
        ColHost,
        ColPID,
        ColMerge,
        ColModel,
        ColStatus,
        ColProcess,
        ColResult,
        ColStartDate,
        ColEndDate,
        ColRunTime,
        ColPercent,
        ColumnCount
    };

    // Writes the row of `pid` from its stored record; nothing when the id has
    // no row or no record.
    void row_fill(const std::string& pid);
    // Hands the whole jobs table to the table widget (an update shows its
    // row only).
    void table_show();

    std::shared_ptr<Table> m_jobs;
    int32_t m_columns[ColumnCount] = {};
    // Process id text to row of the jobs table; every key has a row.
    std::map<std::string, int64_t> m_rows;
    // Process id text to the last record heard for it.
    std::map<std::string, std::shared_ptr<DataStore>> m_records;
    SimpleTableWidget* m_tableWidget = nullptr;
    QLineEdit* m_lePID = nullptr;

public Q_SLOTS:
    void killSelectedPID();
    void handleItemClicked(QTableWidgetItem* item);
    void ipc_jobupdate(std::shared_ptr<DataStore> ds);
    // Writes every row again from the stored records (undoing "Halted").
    void refresh();
    void clearAll();
};

}  // namespace Tarnwick
