/*
 * Lets the user pick a four corner grid file and a separator, and shows the file's lines beside
 * the corner table that the grid derives from them. A new file name and a new separator both end
 * in update(), which rereads the file into the one Grid3D held by the panel and refills both views
 * from it.
 */
#include "qt/Database/asciigridimportwidget.h"

#include "data/Shared/grid3d.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/simpletable.h"

#include <QComboBox>
#include <QListWidget>
#include <QVBoxLayout>

namespace Tarnwick {

AsciiGridImportWidget::AsciiGridImportWidget()
    : GroupBoxLayoutWidget(QStringLiteral("Import four corner ASCII grid file"), new QVBoxLayout, 3, 3),
      m_grid(std::make_shared<Grid3D>())
{
    // Filling an empty combo box changes its current index, which can reach update() while
    // m_listLines and m_tableCorners are still null; update() does nothing as long as this flag is
    // set.
    m_loading = true;
    setObjectName(QStringLiteral("AsciiGridImportWidget"));
    GridLayoutWidget* grid = addGridLayoutWidget(0, 3, 3);
    m_file = new FileSelectorWidget_Grid(grid, 0, QStringLiteral("ASCII file"), true);
    m_file->setParent(this);
    connect(m_file, &FileSelectorWidget_Grid::valueChanged, this, &AsciiGridImportWidget::update);
    m_comboSeparator = grid->addLabeledComboBox(QStringLiteral("Separator character"), 1, this,
                                                SLOT(handleCombo(int)));
    m_comboSeparator->addItem(QStringLiteral("comma"));
    m_comboSeparator->addItem(QStringLiteral("space"));
    m_loading = false;
    addSpacing(12);
    addLabel(QStringLiteral("File contents:"), 0, Qt::AlignLeft);
    m_listLines = new QListWidget;
    addWidget(m_listLines, 4);
    addSpacing(12);
    addLabel(QStringLiteral("Four corners"), 0, Qt::AlignLeft);
    m_tableCorners = new SimpleTableWidget;
    addWidget(m_tableCorners, 10);
}

AsciiGridImportWidget::~AsciiGridImportWidget() = default;

void AsciiGridImportWidget::update()
{
    if (m_loading) return;
    m_listLines->clear();
    // An empty table goes in first, so that a grid without a fitted table does not leave earlier
    // corners on display.
    m_tableCorners->setTable(std::make_shared<Table>("Empty", 0), true, true);
    // Index 0 is "comma" by the order of the addItem() calls in the constructor.
    const bool comma = m_comboSeparator->currentIndex() == 0;
    // The reader reports its own failures and leaves what it got: no lines,
    // or the lines with an empty corner table.
    m_grid->import_ascii(VelmoraAppData::root_path_of(m_file->text().toStdString()), comma);
    if (m_grid->m_fitTable) m_tableCorners->setTable(m_grid->m_fitTable, true, true);
    for (const std::string& line : m_grid->m_sourceLines) m_listLines->addItem(QString::fromStdString(line));
}

void AsciiGridImportWidget::handleCombo(int) { update(); }

}  // namespace Tarnwick
