/*
 * Edits the profile line of a merge and manages its imported profile locations. In the line panel
 * read() turns the four edits into numbers, and handle_editor() or snap() hands a line to the
 * merge, whose ipc_line signal comes back to the ipc_line() slot; m_busy keeps the panel from
 * reacting to its own sending. The locations panel has the merge clear or import the list, passes
 * the save result to mergeSaveLanded() and then emits signal_mod(). Both panels can be built with
 * a null merge and then change no line or list.
 */
#include "qt/Shared/linesegmentwidget.h"

#include "data/ProgramLogic/ipc_sender.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/htmlpage.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_path.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace Tarnwick {

// ============================================================================
// LineSegmentWidget
// ============================================================================

LineSegmentWidget::LineSegmentWidget(const std::shared_ptr<Program_Merge>& merge)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_merge(merge)
{
    GridLayoutWidget* grid = addGridLayoutWidget(0, 3, 3);
    const char* slot = SLOT(handle_editor());
    m_leX1 = grid->addLabeledLineEdit(QStringLiteral("End point #1: X"), QStringLiteral("0"), 0, this, slot);
    m_leY1 = grid->addLabeledLineEdit(QStringLiteral("End point #1: Y"), QStringLiteral("0"), 1, this, slot);
    m_leX2 = grid->addLabeledLineEdit(QStringLiteral("End point #2: X"), QStringLiteral("0"), 2, this, slot);
    m_leY2 = grid->addLabeledLineEdit(QStringLiteral("End point #2: Y"), QStringLiteral("0"), 3, this, slot);
    grid->addPushButton(QStringLiteral("Broadcast coordinates to this application"), 4, 1, this,
                        SLOT(handle_editor()));
    grid->addPushButton(QStringLiteral("Broadcast coordinates to other applications"), 5, 1, this,
                        SLOT(broadcast()));
    grid->addPushButton(QStringLiteral("Snap endpoints to nearest receiver"), 6, 1, this, SLOT(snap_receiver()));
    grid->addPushButton(QStringLiteral("Snap endpoints to nearest shot"), 7, 1, this, SLOT(snap_shot()));
    // Qt removes this connection when the panel or the merge is destroyed, so no disconnect is
    // needed.
    if (m_merge)
        connect(m_merge.get(), SIGNAL(ipc_line(double, double, double, double)), this,
                SLOT(ipc_line(double, double, double, double)));
    addStretch(10);
    Tools_Qt::adjustFontSize(this, -1, true);
    // m_busy starts out true, so handle_editor(), broadcast() and ipc_line() return at once while
    // the edits are being built; from here on they act.
    m_busy = false;
}

void LineSegmentWidget::read(double& x1, double& y1, double& x2, double& y2)
{
    // With these limits a typed 3e20 becomes 1e20, both in x1 and in the edit.
    x1 = Tools_Qt::readDoubleClamped(m_leX1, 0.0, -1e20, 1e20);
    y1 = Tools_Qt::readDoubleClamped(m_leY1, 0.0, -1e20, 1e20);
    x2 = Tools_Qt::readDoubleClamped(m_leX2, 0.0, -1e20, 1e20);
    y2 = Tools_Qt::readDoubleClamped(m_leY2, 0.0, -1e20, 1e20);
}

void LineSegmentWidget::handle_editor()
{
    if (m_busy) return;
    // Set before the line is announced: the merge's signal also reaches this panel, and ipc_line()
    // would otherwise rewrite the edits with two decimals, turning a typed 10.126 into 10.13.
    m_busy = true;
    double x1, y1, x2, y2;
    read(x1, y1, x2, y2);
    if (m_merge) m_merge->emit_ipc_line(x1, y1, x2, y2);
    m_busy = false;
}

void LineSegmentWidget::broadcast()
{
    if (m_busy) return;
    m_busy = true;
    double x1, y1, x2, y2;
    read(x1, y1, x2, y2);
    // The merge's name goes along with the coordinates; the merge's own signal is not emitted by
    // this slot.
    if (m_merge) IPC_Sender::instance()->send_line(m_merge->mergeName(), x1, y1, x2, y2);
    m_busy = false;
}

void LineSegmentWidget::ipc_line(double x1, double y1, double x2, double y2)
{
    if (m_busy) return;
    // Only two decimals are kept, and read() later takes its values from these texts: 1234.567
    // shows as 1234.57 and is sent on as 1234.57.
    m_leX1->setText(QString::asprintf("%0.2lf", x1));
    m_leY1->setText(QString::asprintf("%0.2lf", y1));
    m_leX2->setText(QString::asprintf("%0.2lf", x2));
    m_leY2->setText(QString::asprintf("%0.2lf", y2));
}

void LineSegmentWidget::snap_receiver()
{
    if (m_merge) snap(m_merge->station_table());
}

void LineSegmentWidget::snap_shot()
{
    if (m_merge) snap(m_merge->shot_table());
}

void LineSegmentWidget::snap(const std::shared_ptr<const Table>& table)
{
    if (!table || !m_merge) return;
    double x1, y1, x2, y2;
    read(x1, y1, x2, y2);
    // A table without rows or coordinates has no nearest row: the line stays.
    table->closest_row(x1, y1);
    if (!table->m_closestFound) return;
    // closest_row() leaves its answer in the table's own fields, so the first end has to be copied
    // out before the second search overwrites it.
    const double e1 = table->m_closestEasting, n1 = table->m_closestNorthing;
    table->closest_row(x2, y2);
    if (!table->m_closestFound) return;
    // Sent without setting m_busy, so that the announced line comes back through ipc_line() and
    // the snapped ends show in the edits. Reached only when both searches found a row, so a line
    // is not sent with just one end snapped.
    m_merge->emit_ipc_line(e1, n1, table->m_closestEasting, table->m_closestNorthing);
}

// ============================================================================
// ProfileLocationsWidget
// ============================================================================

ProfileLocationsWidget::ProfileLocationsWidget(const std::shared_ptr<Program_Merge>& merge, bool withPlot)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_merge(merge)
{
    BoxLayoutWidget* row = addHBoxLayoutWidget(0, 3, 3);
    row->addPushButton(QStringLiteral("Describe CSV format"), 0, this, SLOT(profiles_explain()));
    row->addPushButton(QStringLiteral("Import CSV file"), 0, this, SLOT(profiles_import_csv()));
    row->addPushButton(QStringLiteral("Clear"), 0, this, SLOT(profiles_clear()));
    row->addStretch(10);
    row = addHBoxLayoutWidget(0, 3, 3);
    row->addPushButton(QStringLiteral("Import LAS files - coordinates in files"), 0, this,
                       SLOT(profiles_import_las()));
    row->addPushButton(QStringLiteral("Import LAS files - coordinates in external CSV"), 0, this,
                       SLOT(profiles_import_las_csv()));
    row->addStretch(10);
    m_status = addColorLabel(QString(), 0, Qt::AlignHCenter | Qt::AlignVCenter);
    m_chkDisplay = addCheckBox(QStringLiteral("Display imported profile locations and track cursor"), 0, this,
                               SLOT(handle_mod()));
    ColorLabel* hint = addColorLabel(QString(), 0, Qt::AlignLeft);
    label_setText_blue(hint, QStringLiteral("Click 'P' on the map to select profile"));
    // Either the plot or an empty stretch takes the spare height; without a plot m_plot stays
    // null.
    if (withPlot) {
        m_plot = new Painter_CompositeWidget(nullptr, false, false, 33333, 4);
        addWidget(m_plot, 10);
    } else {
        addStretch(10);
    }
}

void ProfileLocationsWidget::handle_mod() { Q_EMIT signal_mod(); }

void ProfileLocationsWidget::handle_locations_changed() {}

void ProfileLocationsWidget::profiles_clear()
{
    if (m_merge) mergeSaveLanded(this, *m_merge, "Locations not saved", "locations", m_merge->locations_clear());
    // Sent with or without a merge and whatever the save gave, so a listener cannot take the
    // signal as a sign of success.
    Q_EMIT signal_mod();
}

void ProfileLocationsWidget::profiles_import_csv()
{
    if (!m_merge) return;
    // The import replaces the whole list whatever the answer; the list is
    // emptied only once the file has given locations, never ahead of a file
    // that cannot be read.
    AskUser::instance().question(this, QStringLiteral("Delete locations"),
                                 QStringLiteral("Delete all current locations before import?"));
    const QString file = Tools_Path::getOpenFileName(nullptr, QStringLiteral("Profiles file name"), QString());
    if (file.size() <= 1) return;
    // Two results are kept apart: the return value tells whether the file gave locations, and
    // stored whether the new list was saved. A file that gives none ends with the message and no
    // signal_mod(); a failed save still leads to signal_mod().
    bool stored = true;
    if (!m_merge->locations_import_csv(VelmoraAppData::root_path_of(file.toStdString()), stored)) {
        AskUser::instance().critical(this, QStringLiteral("Cannot import locations"),
                                     QStringLiteral("No profile location (name, X, Y, elevation) was read from ") +
                                         file + QStringLiteral(";\nthe locations are unchanged."));
        return;
    }
    mergeSaveLanded(this, *m_merge, "Locations not saved", "locations", stored);
    Q_EMIT signal_mod();
}

void ProfileLocationsWidget::profiles_import_las() {}

void ProfileLocationsWidget::profiles_import_las_csv() {}

void ProfileLocationsWidget::profiles_explain()
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* browser = new QTextBrowser;
    browser->setHtml(help_vertical_profiles_page());
    Tools_Qt::adjustFontSize(browser, 2, false);
    browser->setMinimumSize(600, 600);
    panel->addWidget(browser, 10);
    WidgetDialog dialog(nullptr, QStringLiteral("Joint inversion explanation"), panel, true);
    // exec() returns only once the dialog is closed, so the local dialog object outlives its use
    // on screen.
    dialog.exec();
}

}  // namespace Tarnwick
