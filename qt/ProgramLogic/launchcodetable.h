#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace Tarnwick {

class DataStore;

// What one row of the launch-code table builds: the tool widget (owned by
// the caller), the window title before the title suffix, the icon and
// whether the window fits itself to the screen.
struct ToolWindow {
    QWidget* widget = nullptr;
    QString title;
    QString icon;
    bool fit = false;
};

// The table that ties launch codes (one command-line argument of a tool
// process) to the tool windows that program entry shows in a `MainWindow`.
// Rows are compared in their order, whole and case-sensitively. A builder is
// given the start-up copy of the execution record; rows that need the newest
// record read "execution.data" again themselves. The product's rows are held
// from the start; tests add rows of their own.
class LaunchCodeTable {
public:
    using Builder = std::function<ToolWindow(const std::shared_ptr<DataStore>& startupRecord)>;

    static LaunchCodeTable& instance();

    // Appends a row; a code held already keeps its first row and is reported.
    void add(const std::string& code, Builder builder);
    // The builder of the code; empty when no row holds it.
    Builder find(const std::string& code) const;
    std::vector<std::string> codes() const;

    static constexpr const char* kProductIcon = ":Images/logo_velmora.png";
    static constexpr const char* kOxlarkIcon = ":Images/logo_oxlark.png";

private:
    LaunchCodeTable();

    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, Builder>> m_rows;
};

}  // namespace Tarnwick
