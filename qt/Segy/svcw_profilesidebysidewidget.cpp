/*
 * Shows one inline or crossline as wiggles in several columns, each with its own volume choice,
 * and supplies the line row, cursor report and window helper that the toggle panel uses too. The
 * panel holds the line number; handle_selected() hands it to each visible column, which then
 * extracts its gather and redraws, in that order. Typed numbers, buttons, arrow keys and followed
 * cursor messages change the line and end in that same method. Panels meet through the shared
 * project: one stores a value there, then emits a message code for the others.
 */
#include "qt/Segy/svcw_profilesidebysidewidget.h"

#include "data/Gather/gather.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/simplevolume.h"
#include "data/Shared/hdr.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/painter_columnwidgets.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Segy/svcw_shareddata.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QVBoxLayout>

namespace Tarnwick {

// ---- shared pieces ------------------------------------------------------------------

SVCW_LineRow SVCW_ProfileSideBySideWidget::build_line_row(BoxLayoutWidget* row, bool inlineMode, QObject* receiver,
                                                          int editWidth)
{
    // The slots are named as text and looked up when the program runs, so the receiver must
    // declare handle_text(), move_prior() and move_next() as slots. Renaming one of them still
    // compiles but leaves its control dead.
    SVCW_LineRow r;
    row->addLabel(inlineMode ? "Inline" : "Crossline", 0);
    r.edit = row->addLineEdit("3333", 0, receiver, SLOT(handle_text()));
    r.edit->setMinimumWidth(editWidth);
    row->addToolButton(QIcon(":Images/56.png"), "Prior inline/crossline", 0, receiver, SLOT(move_prior()));
    row->addToolButton(QIcon(":Images/57.png"), "Next inline/crossline", 0, receiver, SLOT(move_next()));
    row->addSpacing(12);
    r.move = row->addCheckBox("Move", 0);
    r.move->setToolTip("Track mouse movement");
    r.click = row->addCheckBox("Click", 0);
    r.click->setToolTip("Track mouse clicks");
    // Checked from the start, so a toggle panel follows selections (code 3) until the user turns
    // it off.
    r.click->setChecked(true);
    row->addSpacing(12);
    return r;
}

void SVCW_ProfileSideBySideWidget::report_cursor(SVCW_SharedData& project, bool inlineMode, int32_t line, double x,
                                                 double y)
{
    const auto across = static_cast<int32_t>(x + 0.5);
    SVCW_Location& p = project.m_cursor;
    p.inlineNumber = inlineMode ? line : across;
    p.crosslineNumber = inlineMode ? across : line;
    p.time = static_cast<float>(y);
    p.timeValid = true;
    p.onInline = inlineMode;
    p.onCrossline = !inlineMode;
    // The cursor has to be complete before code 2 goes out, since receivers read m_cursor while
    // they handle the message.
    project.updateCursor();
    Q_EMIT project.message(2);
}

void SVCW_ProfileSideBySideWidget::show_in_window(QWidget* panel, QWidget* source)
{
    // The window has no parent, so nothing else deletes it and it must delete itself on closing.
    // It owns the panel as its central widget, and the panel goes with it.
    auto* window = new QMainWindow(nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setStyleSheet("QSplitter::handle{background: teal;}");
    window->setWindowTitle(source && source->window() ? source->window()->windowTitle() : QString());
    panel->setMinimumSize(900, 700);
    window->setCentralWidget(panel);
    Tools_Qt::showOver(window, source);
}

// ---- column -------------------------------------------------------------------------

SVCW_ProfileSideBySideWidget_Column::SVCW_ProfileSideBySideWidget_Column(int index, bool inlineMode,
                                                                         std::shared_ptr<SVCW_SharedData> project,
                                                                         Painter_ColumnWidgets* row)
    : m_index(index), m_inlineMode(inlineMode), m_project(std::move(project)), m_row(row)
{
    m_wiggles = std::make_shared<PR_Wiggles>();
    m_keyClick = std::make_shared<KeyClickUIH>();
    m_mouseMove = std::make_shared<MouseMoveUIH>();
    m_polyLine = std::make_shared<PolyLineUIH>();
    m_polyLine->m_linePen = QPen(QColor(255, 0, 0), 3, Qt::SolidLine);
    connect(m_keyClick.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleKeyClick(UIH*)));
    connect(m_mouseMove.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMouseMove(UIH*)));
    connect(m_polyLine.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handlePolyLine_Left(UIH*)));
    BoxLayoutWidget* header = m_row->toolbox(index);
    header->addLabel("Volume: ", 0);
    m_combo = header->addComboStringList(10, this, SLOT(handle_combo_volume()));
    m_loading = false;
    if (m_project->isConsistent()) reload_combo_volume();
}

SVCW_ProfileSideBySideWidget_Column::~SVCW_ProfileSideBySideWidget_Column() = default;

void SVCW_ProfileSideBySideWidget_Column::handle_combo_volume()
{
    if (m_loading) return;
    // reload_gather() remembers the line it loaded but not the volume, so the same line in another
    // volume would pass as already loaded. Forgetting the line forces a new extraction.
    m_loadedLine = -9999;
    reload_gather();
    reload_plot();
}

// Entries follow the order of m_segyFiles, while reload_gather() uses the chosen index for
// m_volumes, so the two lists must run in parallel. A null file still takes an entry, which keeps
// the later indices right. m_loading holds back handle_combo_volume() during the refill, so the
// caller has to redraw.
void SVCW_ProfileSideBySideWidget_Column::reload_combo_volume()
{
    m_loading = true;
    m_combo->clear();
    for (const auto& segy : m_project->m_segyFiles)
        m_combo->addItem(QFileInfo(QString::fromStdString(segy ? segy->path().text() : std::string())).completeBaseName());
    if (m_combo->count() > 0) m_combo->setCurrentIndex(0);
    m_loading = false;
}

// Extracts the column's line unless it is already held. A null gather counts as not held, so a
// line that gave nothing is tried again on the next call; an index outside the volumes leaves the
// previous gather in place.
void SVCW_ProfileSideBySideWidget_Column::reload_gather()
{
    if (m_loading || !m_project->isConsistent()) return;
    const int index = m_combo->currentIndex();
    if (m_combo->count() == 0 || index < 0 || index >= static_cast<int>(m_project->m_volumes.size())) return;
    if (m_gather && m_line == m_loadedLine) return;
    const auto& volume = m_project->m_volumes[static_cast<size_t>(index)];
    m_gather = m_inlineMode ? volume->gather_inline(m_line) : volume->gather_crossline(m_line);
    m_loadedLine = m_line;
}

void SVCW_ProfileSideBySideWidget_Column::reload_plot()
{
    // Clearing comes before the check, so the column is left empty when the project is not
    // consistent.
    m_row->clearRenderables(m_index);
    m_row->clearOverlays(m_index);
    m_row->installHandlers(m_index);
    if (m_loading || !m_project->isConsistent()) return;
    m_row->setColumnTitle(m_index, m_inlineMode ? "Crossline" : "Inline");
    m_wiggles->setGather(m_gather);
    m_project->applyWiggleOptions(*m_wiggles);
    m_wiggles->m_axisMode = 1;
    m_wiggles->m_axisTable = Hdr::Trace;
    // Traces along an inline differ by their crossline number, so the axis reads the header column
    // of the other direction.
    m_wiggles->m_axisColumn = m_inlineMode ? Hdr::Crossline : Hdr::Inline;
    m_row->addRenderable(m_index, m_wiggles, 0);
    m_row->addOverlay(m_index, m_wiggles, 0);
    m_row->addOverlay(m_index, std::make_shared<PR_AxisLines>(true, false, QColor(200, 200, 200), 20), 1000);
    m_row->addUIH(m_index, m_mouseMove);
    m_row->addUIH(m_index, m_keyClick);
    m_row->addUIH(m_index, m_polyLine);
    m_row->repaintColumn(m_index);
}

// The line belongs to the panel, so the column asks for a step by signal and the visible columns
// move together.
void SVCW_ProfileSideBySideWidget_Column::handleKeyClick(UIH*)
{
    if (m_loading || !m_project->isConsistent()) return;
    switch (m_keyClick->Key) {
    case Qt::Key_Space:
    case Qt::Key_Up:
    case Qt::Key_Right: Q_EMIT move_next(); break;
    case Qt::Key_Left:
    case Qt::Key_Down: Q_EMIT move_prior(); break;
    default: break;
    }
}

void SVCW_ProfileSideBySideWidget_Column::handleMouseMove(UIH*)
{
    if (m_loading || !m_project->isConsistent()) return;
    SVCW_ProfileSideBySideWidget::report_cursor(*m_project, m_inlineMode, m_line, m_mouseMove->WorldX,
                                                m_mouseMove->WorldY);
}

void SVCW_ProfileSideBySideWidget_Column::handlePolyLine_Left(UIH*) {}

// ---- panel --------------------------------------------------------------------------

SVCW_ProfileSideBySideWidget::SVCW_ProfileSideBySideWidget(std::shared_ptr<SVCW_SharedData> project, int32_t columns,
                                                           bool inlineKind, bool publishLine)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3),
      m_project(std::move(project)),
      m_inlineMode(inlineKind),
      m_broadcast(publishLine),
      m_columnCount(std::max(columns, 1))
{
    setObjectName("SVCW_ProfileSideBySideWidget");
    const int n = m_columnCount;
    BoxLayoutWidget* row = addHBoxLayoutWidget(0, 3, 3);
    m_lineRow = build_line_row(row, m_inlineMode, this, 80);
    row->addLabel("# columns", 0);
    m_comboColumns = row->addComboStringList(0, this, SLOT(handle_column_count()));
    QStringList counts;
    for (int i = 1; i <= n; ++i) counts << QString::number(i);
    m_comboColumns->setStrings(counts);
    // Index i stands for i + 1 columns: with n = 3 the list reads 1, 2, 3 and index 2 shows all
    // three. m_row does not exist yet, and m_loading keeps handle_column_count() from reaching it.
    m_comboColumns->setCurrentIndex(n - 1);
    row->addStretch(10);
    row->addPushButton("New window", 0, this, SLOT(new_window()));

    m_row = new Painter_ColumnWidgets(n);
    addWidget(m_row, 10);
    for (int i = 0; i < n; ++i) {
        auto c = std::make_shared<SVCW_ProfileSideBySideWidget_Column>(i, m_inlineMode, m_project, m_row);
        connect(c.get(), &SVCW_ProfileSideBySideWidget_Column::move_next, this, &SVCW_ProfileSideBySideWidget::move_next);
        connect(c.get(), &SVCW_ProfileSideBySideWidget_Column::move_prior, this,
                &SVCW_ProfileSideBySideWidget::move_prior);
        m_columns.push_back(c);
    }
    connect(m_project.get(), &SVCW_SharedData::message, this, &SVCW_ProfileSideBySideWidget::handle_message);
    m_loading = false;
}

SVCW_ProfileSideBySideWidget::~SVCW_ProfileSideBySideWidget() = default;

void SVCW_ProfileSideBySideWidget::force_layout()
{
    m_row->setColumnCount(m_columnCount);
    updateGeometry();
}

void SVCW_ProfileSideBySideWidget::handle_column_count()
{
    if (m_loading || !m_project->isConsistent()) return;
    m_columnCount = std::max(0, m_comboColumns->currentIndex()) + 1;
    m_row->setColumnCount(m_columnCount);
    m_unzoomPending = true;
    // Columns past the shown count are not updated when the line changes, so a column that has
    // just been brought back may still hold an older line until this call.
    handle_selected();
}

void SVCW_ProfileSideBySideWidget::handle_message(int code)
{
    if (m_loading || !m_project->isConsistent()) return;
    switch (code) {
    case 2: {
        if (!m_lineRow.move->isChecked()) return;
        const int32_t line = m_inlineMode ? m_project->m_cursor.inlineNumber : m_project->m_cursor.crosslineNumber;
        // The panel also receives its own cursor reports, which carry its own line; stopping here
        // avoids a redraw at each mouse move.
        if (line == m_line) return;
        m_line = line;
        handle_selected();
        break;
    }
    case 4:
        for (const auto& c : m_columns) c->reload_combo_volume();
        handle_selected();
        break;
    case 5:
        for (int i = 0; i < m_columnCount && i < static_cast<int>(m_columns.size()); ++i)
            m_columns[static_cast<size_t>(i)]->reload_plot();
        break;
    default: break;
    }
}

void SVCW_ProfileSideBySideWidget::handle_selected()
{
    if (m_loading || !m_project->isConsistent()) return;
    m_lineRow.edit->setText(QString::number(m_line));
    // The line is stored before the message goes out, so receivers find the new value.
    // handle_message() does not act on codes 0 and 1, so publishing does not lead back here.
    if (m_broadcast) {
        if (m_inlineMode) {
            m_project->m_selectedInline = m_line;
            if (m_project->m_overlay) {
                m_project->m_overlay->m_showInline = true;
                m_project->m_overlay->m_inline = m_line;
            }
            Q_EMIT m_project->message(0);
        } else {
            m_project->m_selectedCrossline = m_line;
            if (m_project->m_overlay) {
                m_project->m_overlay->m_showCrossline = true;
                m_project->m_overlay->m_crossline = m_line;
            }
            Q_EMIT m_project->message(1);
        }
    }
    bool allFilled = true;
    for (int i = 0; i < m_columnCount && i < static_cast<int>(m_columns.size()); ++i) {
        auto& c = *m_columns[static_cast<size_t>(i)];
        c.m_line = m_line;
        c.reload_gather();
        c.reload_plot();
        // A column with no gather or a single trace offers no range of traces to fit. The fit
        // therefore waits until each visible column has at least two traces, and is done once;
        // later lines are only repainted.
        if (!c.m_gather || c.m_gather->traceCount() <= 1) allFilled = false;
    }
    if (allFilled && m_unzoomPending) {
        m_unzoomPending = false;
        m_row->unzoom();
    } else {
        m_row->repaintAll();
    }
}

void SVCW_ProfileSideBySideWidget::new_window()
{
    // The copy gets as many columns as were created, not as many as are shown now. It does not
    // publish, so browsing in it leaves the project's selected line alone.
    auto* copy = new SVCW_ProfileSideBySideWidget(m_project, static_cast<int32_t>(m_columns.size()), m_inlineMode, false);
    show_in_window(copy, this);
}

void SVCW_ProfileSideBySideWidget::handle_text()
{
    m_line = Tools_Qt::readInt(m_lineRow.edit, 0);
    handle_selected();
}

void SVCW_ProfileSideBySideWidget::move_next()
{
    ++m_line;
    handle_selected();
}

void SVCW_ProfileSideBySideWidget::move_prior()
{
    --m_line;
    handle_selected();
}

}  // namespace Tarnwick
