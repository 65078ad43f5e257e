/*
 * Provides two option panels, one that imports a grid file and one that is a plain form of text
 * fields. In the first, handleClicked() does the whole job in order: pick a file, blank the old
 * results, import into a new Grid3D, show its quality figures and send valueChanged(). The second
 * only creates its fields with starting texts; nothing here parses or checks them.
 */
#include "qt/Shared/processinggridimportwidget.h"

#include "data/Shared/grid3d.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_path.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cmath>

namespace Tarnwick {

// ============================================================================
// ProcessingGridImportWidget
// ============================================================================

ProcessingGridImportWidget::ProcessingGridImportWidget(const QString& title)
    : GroupBoxLayoutWidget(title, new QVBoxLayout, 3, 3)
{
    GridLayoutWidget* grid = addGridLayoutWidget(0, 3, 3);
    m_leFile = grid->addLabeledLineEdit(QStringLiteral("Select grid CSV file"), QString(), 0);
    // Read-only, so the text changes only through handleClicked() and can't name a file that was
    // never tried.
    m_leFile->setReadOnly(true);
    grid->addToolButton(QIcon(QStringLiteral(":Images/Open file.png")), QStringLiteral("Select file"), 0, 2, this,
                        SLOT(handleClicked()));
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    m_status = grid->addLabeledValue(QStringLiteral("Grid status"), QString(), 1, left);
    m_cornerError = grid->addLabeledValue(QStringLiteral("Maximum corner error (ft/m)"), QString(), 2, left);
    m_inlineAngle = grid->addLabeledValue(QStringLiteral("Inline angle"), QString(), 3, left);
    m_inlineBin = grid->addLabeledValue(QStringLiteral("Inline bin size"), QString(), 4, left);
    m_crosslineBin = grid->addLabeledValue(QStringLiteral("Crossline bin size"), QString(), 5, left);
    label_setText_red(m_status, QStringLiteral("Grid not valid"));
    m_tableWidget = new SimpleTableWidget;
    addWidget(m_tableWidget, 0);
    addStretch(10);
}

double ProcessingGridImportWidget::inlineAngle(const Grid3D& grid)
{
    // atan2 keeps the quadrant and copes with a zero X step, where a quotient would divide by
    // zero. Steps of X 0 and Y 25 give 90 degrees, X -25 and Y 0 give 180. The shortened pi shifts
    // 90 by about 0.0000015, which the six digits shown later hide.
    return std::atan2(grid.m_dYdIL, grid.m_dXdIL) * 180.0 / 3.1415926;
}

void ProcessingGridImportWidget::handleClicked()
{
    const QString file = Tools_Path::getOpenFileName(nullptr, QStringLiteral("Select grid file"), QString());
    // Cancelling leaves before anything is cleared, so the earlier grid and its figures stay.
    if (file.isEmpty()) return;
    // Old results are blanked before the import, so that a failed file isn't shown beside the
    // figures of the previous one.
    m_leFile->clear();
    for (ColorLabel* label : {m_cornerError, m_inlineAngle, m_inlineBin, m_crosslineBin}) label->clear();
    m_tableWidget->setTable(std::make_shared<Table>("grid", 0), true, true);
    m_leFile->setText(file);
    // A new object replaces the old one instead of being refilled, so anyone still holding the
    // earlier shared pointer keeps an unchanged grid.
    m_grid = std::make_shared<Grid3D>();
    // Both tests are needed: m_valid is read only once the import has reported success, and either
    // failure drops the half-filled grid.
    if (!m_grid->import_ascii(VelmoraAppData::root_path_of(file.toStdString()), true) || !m_grid->m_valid) {
        m_grid.reset();
        label_setText_red(m_status, QStringLiteral("Grid not valid"));
        return;
    }
    // Without a fit table the empty one set above stays on display.
    if (m_grid->m_fitTable) m_tableWidget->setTable(m_grid->m_fitTable, true, true);
    label_setText_black(m_status, QStringLiteral("Grid imported OK, check max QC error"));
    // Six significant digits: 12345.678 shows as 12345.7, and 1234567 as 1.23457e+06.
    const auto number = [](double v) { return QString::number(v, 'g', 6); };
    // No limit is applied to this error; the status text leaves the judgement to the user.
    label_setText_black(m_cornerError, number(m_grid->m_largestFitError));
    label_setText_black(m_inlineBin, number(m_grid->binSizeInline()));
    label_setText_black(m_crosslineBin, number(m_grid->binSizeCrossline()));
    label_setText_black(m_inlineAngle, number(inlineAngle(*m_grid)));
    Q_EMIT valueChanged();
}

void ProcessingGridImportWidget::handle_text_edited(QString) { Q_EMIT valueChanged(); }

void ProcessingGridImportWidget::handle_line() { Q_EMIT valueChanged(); }

// ============================================================================
// SparseGatherWidget
// ============================================================================

SparseGatherWidget::SparseGatherWidget() : GridLayoutGroupBox(QStringLiteral("Sparse CMP gather options"), 3, 3)
{
    m_chkGenerate = addCheckBox(QStringLiteral("Generate CMP gathers"), 0, 1);
    int row = 1;
    // Takes row by reference and advances it after each use, so the order of the calls is the
    // order on screen. Row 0 belongs to the check box, and the nine fields fill rows 1 to 9.
    const auto edit = [this, &row](const char* label, const char* text) {
        return addLabeledLineEdit(QString::fromLatin1(label), QString::fromLatin1(text), row++);
    };
    m_leMinOffset = edit("Offset limit - minimum (ft/m)", "0");
    m_leMaxOffset = edit("Offset limit - maximum (ft/m)", "25000");
    // With the starting texts, bins of radius 200 around centers 5000 apart do not overlap.
    m_leBinSpacing = edit("Bin center spacing (ft/m)", "5000");
    m_leBinRadius = edit("Physical (map) bin radius (ft/m)", "200");
    m_leBucketSize = edit("Offset binning - bucket size (ft/m)", "50");
    m_leBucketFold = edit("Offset binning - max fold per bucket", "20");
    m_leTraceLength = edit("Output trace - length (ms)", "1000");
    m_leSampleInterval = edit("Output trace - sample interval (ms)", "4");
    m_leFirstSample = edit("Output trace - first sample time (ms)", "0");
}

}  // namespace Tarnwick
