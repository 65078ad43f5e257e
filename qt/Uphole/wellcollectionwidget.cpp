#include "qt/Uphole/wellcollectionwidget.h"

#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/WellLog/welllogcollection.h"
#include "data/WellLog/welllogmanager.h"
#include "data/WellLog/welllogparser.h"
#include "qt/Database/sqlitewidget.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_path.h"
#include "qt/Shared/tools_qt.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <iostream>

namespace Tarnwick {

WellCollectionWidget::WellCollectionWidget(QWidget* parent)
    : QSplitter(Qt::Vertical, parent), m_parser(std::make_shared<WellLogParser>())
{
    setObjectName("WellCollectionWidget");
    m_collection = std::make_shared<WellLogCollection>(VelmoraAppData::instance().subdir_path("WellCollection"));

    auto* wells = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* actions = wells->addHBoxLayoutWidget(0, 3, 3);
    actions->addPushButton("Load well list (CSV)", 0, this, SLOT(loadWellCSV()));
    actions->addPushButton("Scan path for LAS", 0, this, SLOT(scanPathForLAS()));
    actions->addStretch(10);
    m_wellLabel = wells->addLabel("Well list", 0);
    m_wellTable = new SimpleTableWidget;
    wells->addWidget(m_wellTable, 10);
    Tools_Qt::adjustFontSize(wells, -1, true);

    m_sqlWidget = new SqliteWidget(m_collection->databaseFile(), "", false);

    auto* las = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    m_lasFile = new FileSelectorWidget("LAS file", true);
    connect(m_lasFile, &FileSelectorWidget::valueChanged, this, &WellCollectionWidget::handleParserFile);
    las->addWidget(m_lasFile, 0);
    m_lasTabs = new QTabWidget;
    las->addWidget(m_lasTabs, 10);
    Tools_Qt::adjustFontSize(las, -1, true);

    // The lists above, the SQL editor below across the whole width: it needs
    // about 1000 pixels for its query line and buttons, more than a column
    // beside the other two would leave at the window's width. It scrolls on
    // a screen narrower than that.
    auto* top = new QSplitter(Qt::Horizontal);
    top->addWidget(wells);
    top->addWidget(las);
    top->setSizes({550, 750});
    addWidget(top);
    auto* sql = new QScrollArea;
    sql->setWidgetResizable(true);
    sql->setWidget(m_sqlWidget);
    addWidget(sql);
    setSizes({350, 550});
}

WellCollectionWidget::~WellCollectionWidget() = default;

void WellCollectionWidget::handleParserFile(QWidget*)
{
    m_lasTabs->clear();
    for (QWidget* page : m_lasPages) delete page;
    m_lasPages.clear();

    m_parser->Verbose = true;
    m_parser->setFileName(VelmoraAppData::root_path_of(m_lasFile->m_lePath->text().toStdString()));

    const auto addPage = [this](const std::shared_ptr<Table>& table, const QString& title) {
        auto* page = new SimpleTableWidget;
        page->setTable(table ? table : std::make_shared<Table>("Params", 0), true, true);
        m_lasTabs->addTab(page, title);
        m_lasPages.push_back(page);
    };
    addPage(m_parser->curvesTable(), "Curves");
    for (const auto& section : m_parser->Sections)
        if (section) addPage(section->parametersTable("Params"), QString::fromStdString(section->Key));
}

void WellCollectionWidget::loadWellCSV()
{
    const QString file = Tools_Path::getOpenFileName(this, "Select well file", "");
    if (file.isEmpty()) return;
    // A list without rows or an "API" column replaces nothing, as before, and
    // says why; one that the database did not take is told.
    RootPath failed;
    std::string why;
    const bool stored = m_collection->wells_load_csv(VelmoraAppData::root_path_of(file.toStdString()), &failed, &why);
    const QString refused = QString::fromStdString(why);
    if (!stored && failed.valid()) {
        saveLanded(this, QStringLiteral("Wells not saved"), QStringLiteral("well list"), failed, false);
    } else if (!stored) {
        AskUser::instance().critical(this, QStringLiteral("Wells not saved"),
                                     QStringLiteral("The well list %1 was not stored: %2. The stored list is kept.")
                                         .arg(file, refused));
    }
    m_wellTable->setTable(m_collection->WellsCsv ? m_collection->WellsCsv : std::make_shared<Table>("Error", 0), true,
                          true);
    // The table shows the file as read; the label says when it is not the
    // stored list.
    m_wellLabel->setText(refused.isEmpty() ? QStringLiteral("Well list")
                                           : QStringLiteral("Well list read from %1, not stored: %2").arg(file, refused));
    m_sqlWidget->reloadTables();
    m_sqlWidget->reloadColNames();
}

void WellCollectionWidget::walk(const RootPath& place, std::set<std::string>& visited)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (!fs.dir_exists(place) || !WellLogManager::folder_visit(visited, place)) return;
    // Subfolders first, then files, each in name order; a folder reached
    // again through a link is visited once.
    std::vector<std::string> subfolders, files;
    fs.dir_list(place, subfolders);
    fs.file_list(place, "", files);
    for (const std::string& sub : subfolders) walk(place.child(sub), visited);
    for (const std::string& file : files) {
        auto parser = std::make_shared<WellLogParser>();
        parser->setFileName(place.child(file));
        if (parser->Valid) m_collection->lasfile_add(parser);
    }
}

void WellCollectionWidget::scanPathForLAS()
{
    const QString folder = Tools_Path::getPath("Select top level path");
    if (folder.isEmpty()) return;
    m_collection->LasFiles->set_row_count(0);
    std::set<std::string> visited;
    walk(VelmoraAppData::root_path_of(folder.toStdString()), visited);
    saveLanded(this, QStringLiteral("LAS files not saved"), QStringLiteral("LAS file catalogue"),
               m_collection->databaseFile(), m_collection->lasfiles_save());
    std::cout << "WellCollectionWidget::scanPathForLAS " << m_collection->LasFiles->row_count() << " LAS files"
              << std::endl;
    // The list shows what the scan found, one row per LAS file (one well
    // each), as it was stored.
    m_wellTable->setTable(m_collection->LasFiles, true, true);
    m_wellLabel->setText(QStringLiteral("Well list: %1 LAS files below %2")
                             .arg(m_collection->LasFiles->row_count())
                             .arg(folder));
    m_sqlWidget->reloadTables();
    m_sqlWidget->m_comboTables->selectText(QStringLiteral("LasFiles"));
    m_sqlWidget->reloadColNames();
}

}  // namespace Tarnwick
