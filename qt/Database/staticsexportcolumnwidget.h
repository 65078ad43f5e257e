#pragma once

// The column selection of the one-field-per-file statics export for one
// geometry table ("Shot" or "Station"): the table's columns and
// "STATIC_FIELD" to click from, and the ordered selection, remembered in the
// per-user defaults under "<table>_StaticsColumns".

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>
#include <string>
#include <vector>

class QListWidget;

namespace Tarnwick {

class Program_Merge;

class StaticsExportColumnWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    StaticsExportColumnWidget(const std::shared_ptr<Program_Merge>& merge, const std::string& tableName);

    // The list used when nothing is remembered.
    static std::vector<std::string> default_selection();

    std::string m_tableName;
    std::string m_key;
    std::vector<std::string> m_available;
    std::vector<std::string> m_selection;
    bool m_loading = true;
    QListWidget* m_listAvailable = nullptr;
    QListWidget* m_listSelected = nullptr;

public Q_SLOTS:
    void handleRowChanged(int row);
    void clear();
    // "STATIC_FIELD" appended when missing, then the selection stored in the
    // defaults record, which is saved.
    void save();

private:
    void refill();
};

}  // namespace Tarnwick
