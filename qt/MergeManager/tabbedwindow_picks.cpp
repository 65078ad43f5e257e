#include "qt/MergeManager/tabbedwindow.h"

#include "qt/MergeManager/staticprojectfunctions.h"

// The "Picks" menu of the merge manager window: pick version edits run with
// the window as parent; the imports and exports pass no parent, so their
// dialogs are top-level windows.

namespace Tarnwick {

void TabbedWindow::picks_add() { StaticProjectFunctions::picks_add(m_merge, this); }
void TabbedWindow::picks_fold() { StaticProjectFunctions::picks_fold(m_merge, this); }
void TabbedWindow::picks_copy() { StaticProjectFunctions::picks_copy(m_merge, this); }
void TabbedWindow::picks_kill() { StaticProjectFunctions::picks_kill(m_merge, this); }
void TabbedWindow::picks_shift() { StaticProjectFunctions::picks_shift(m_merge, this); }
void TabbedWindow::picks_selectcol_export() { StaticProjectFunctions::picks_selectcol_export(m_merge, nullptr); }
void TabbedWindow::picks_export_segy_headers() { StaticProjectFunctions::picks_export_segy_headers(m_merge, nullptr); }
// No export of field file number, channel and pick is defined.
void TabbedWindow::picks_ffidchan_export() {}
void TabbedWindow::picks_ascii_export() { StaticProjectFunctions::picks_ascii_export(m_merge, nullptr); }
void TabbedWindow::picks_ascii_export_linepoint()
{
    StaticProjectFunctions::picks_ascii_export_linepoint(m_merge, nullptr);
}
void TabbedWindow::picks_ascii_import_xy() { StaticProjectFunctions::picks_ascii_import_xy(m_merge, nullptr); }
void TabbedWindow::picks_ascii_import_lp() { StaticProjectFunctions::picks_ascii_import_lp(m_merge, nullptr); }
void TabbedWindow::picks_ffidchan_import() { StaticProjectFunctions::picks_ffidchan_import(m_merge, nullptr); }

}  // namespace Tarnwick
