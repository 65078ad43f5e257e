#include "qt/MergeManager/tabbedwindow.h"

#include "data/Shared/datastore.h"

// Displays, model menus, new and imported models, pick version edits, pick imports and pick
// exports of the merge manager window.

namespace Tarnwick {

void TabbedWindow::add_delaytime() {}
void TabbedWindow::add_profile(std::shared_ptr<DataStore>) {}
void TabbedWindow::tool_picker_shot() {}
void TabbedWindow::tool_multimap() {}
void TabbedWindow::tool_picktime() {}
void TabbedWindow::tool_picktime_gridded() {}
void TabbedWindow::tool_picker_station() {}
void TabbedWindow::tool_offset() {}
void TabbedWindow::tool_dxdy() {}
void TabbedWindow::tool_vert() {}
void TabbedWindow::tool_horz() {}
void TabbedWindow::tool_compare_profile() {}
void TabbedWindow::tool_segp1() {}
void TabbedWindow::tool_trend() {}
void TabbedWindow::tool_trendaz() {}
void TabbedWindow::reload_menus() {}
void TabbedWindow::picks_add() {}
void TabbedWindow::picks_fold() {}
void TabbedWindow::picks_copy() {}
void TabbedWindow::picks_kill() {}
void TabbedWindow::picks_shift() {}
void TabbedWindow::picks_selectcol_export() {}
void TabbedWindow::picks_export_segy_headers() {}
void TabbedWindow::picks_ffidchan_export() {}
void TabbedWindow::picks_ascii_export() {}
void TabbedWindow::picks_ascii_export_linepoint() {}
void TabbedWindow::picks_ascii_import_xy() {}
void TabbedWindow::picks_ascii_import_lp() {}
void TabbedWindow::picks_ffidchan_import() {}

}  // namespace Tarnwick
