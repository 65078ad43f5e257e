#include "qt/Database/sqlitewidget.h"

#include "data/Shared/table.h"
#include "data/Sqlite/sqliteshared.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_qt.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <iostream>

namespace Tarnwick {

namespace {

// The tool tip also as the button's text, beside the icon where the
// resources hold one.
void textToolButton(QToolButton* button)
{
    button->setText(button->toolTip());
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

}  // namespace

SqliteWidget::SqliteWidget(const std::string& fileName, const std::string& initialTable, bool asciiMode)
    : QSplitter(Qt::Vertical), m_fileNameGeomDB(fileName), m_asciiMode(asciiMode)
{
    setObjectName("SqliteWidget");
    auto* upper = new QSplitter(Qt::Horizontal);

    auto* left = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    if (m_asciiMode) left->addPushButton("Reload tables", 0, this, SLOT(reloadTables()));
    auto* tables = left->addGroupBoxLayoutWidget(0, "Select active table", new QVBoxLayout, 3, 3);
    m_comboTables = tables->addComboStringList(10);
    m_comboTables->setStrings(Tools_Qt::toStringList(SqliteShared::instance().tables(m_fileNameGeomDB)));
    m_comboTables->selectText(QString::fromStdString(initialTable));
    connect(m_comboTables, &ComboStringList::currentChanged, this, &SqliteWidget::handleTableSelected);
    left->addPushButton("Reload column names", 0, this, SLOT(reloadColNames()));
    m_colList = new QListWidget;
    m_colList->setSelectionMode(QAbstractItemView::MultiSelection);
    connect(m_colList, &QListWidget::itemSelectionChanged, this, &SqliteWidget::colSelected);
    left->addWidget(m_colList, 10);
    Tools_Qt::adjustFontSize(left, -1, true);

    auto* right = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* query = right->addHBoxLayoutWidget(0, 2, 2);
    query->addLabel("SQL command");
    m_leSQL = query->addLineEdit("", 10, this, SLOT(loadSQL()));
    textToolButton(query->addToolButton(QIcon(":Images/94.png"), "Run SQL", 0, this, SLOT(loadSQL())));
    auto* parts = right->addHBoxLayoutWidget(0, 2, 2);
    parts->addLabel("ORDER BY:");
    m_leOrderBy = parts->addLineEdit(m_asciiMode ? "" : "LineNumber,PointNumber", 10);
    parts->addLabel("   WHERE:");
    m_leWhere = parts->addLineEdit(m_asciiMode ? "" : "Easting > 1 AND Northing > 10", 10);
    parts->addLabel("   Limit:");
    m_leLimit = parts->addLineEdit("", 4);
    for (QLineEdit* e : {m_leOrderBy, m_leWhere, m_leLimit})
        connect(e, &QLineEdit::textEdited, this, &SqliteWidget::handleTextEdited);
    m_resultTable = new SimpleTableWidget;
    right->addWidget(m_resultTable, 10);
    Tools_Qt::adjustFontSize(right, -1, true);

    upper->addWidget(left);
    upper->addWidget(right);
    upper->setStretchFactor(0, 0);
    upper->setStretchFactor(1, 10);

    m_tabs = new QTabWidget;
    auto* editing = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    editing->addWidget(ColorLabel::createLeft("NOTE - Use extreme caution - the program will let you run any valid "
                                              "SQLite command!"),
                       0);
    auto* statement = editing->addHBoxLayoutWidget(0, 3, 3);
    m_leExecute = statement->addLineEdit("", 10);
    textToolButton(statement->addToolButton(QIcon(":Images/94.png"), "Execute SQL", 0, this, SLOT(execute())));
    editing->addLabel("One statement at a time; it may not attach or write other files.", 0,
                      Qt::AlignLeft | Qt::AlignVCenter);
    editing->addStretch(10);
    m_tabs->addTab(editing, "Table editing options");

    addWidget(upper);
    addWidget(m_tabs);
    setStretchFactor(0, 10);
    setStretchFactor(1, 10);

    reloadColNames();
}

SqliteWidget::~SqliteWidget() = default;

void SqliteWidget::buildQuery()
{
    if (m_comboTables->currentText().isEmpty()) {
        m_leSQL->clear();
        return;
    }
    const std::string table = SqliteShared::sql_name(m_comboTables->currentText().toStdString());
    QStringList columns;
    for (const QListWidgetItem* item : m_colList->selectedItems())
        columns << QString::fromStdString(SqliteShared::sql_name(item->text().toStdString()));
    QString text = "SELECT " + (columns.isEmpty() ? QString("*") : columns.join(", ")) + " FROM " +
                   QString::fromStdString(table);
    if (!m_leWhere->text().isEmpty()) text += " WHERE " + m_leWhere->text();
    if (!m_leOrderBy->text().isEmpty()) text += " ORDER BY " + m_leOrderBy->text();
    if (!m_leLimit->text().isEmpty()) text += " LIMIT " + m_leLimit->text();
    m_leSQL->setText(text);
}

void SqliteWidget::handleTextEdited(const QString&)
{
    buildQuery();
}

void SqliteWidget::colSelected()
{
    buildQuery();
}

void SqliteWidget::handleTableSelected()
{
    reloadColNames();
    buildQuery();
}

void SqliteWidget::reloadColNames()
{
    const QSignalBlocker block(m_colList);
    m_colList->clear();
    const std::string table = m_comboTables->currentText().toStdString();
    if (!table.empty())
        for (const auto& name : SqliteShared::instance().columns(m_fileNameGeomDB, table))
            m_colList->addItem(QString::fromStdString(name));
    buildQuery();
}

void SqliteWidget::reloadTables()
{
    m_comboTables->setStrings(Tools_Qt::toStringList(SqliteShared::instance().tables(m_fileNameGeomDB)));
}

void SqliteWidget::loadSQL()
{
    const std::string query = m_leSQL->text().toStdString();
    if (query.empty()) return;
    m_result = SqliteShared::instance().extractData(m_fileNameGeomDB, m_comboTables->currentText().toStdString(),
                                                    query);
    m_resultTable->setTable(m_result, true, true);
}

void SqliteWidget::execute()
{
    const std::string statement = m_leExecute->text().toStdString();
    if (statement.size() < 3) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = SqliteShared::instance().runUserStatement(m_fileNameGeomDB, statement, m_lastMessage);
    QApplication::restoreOverrideCursor();
    if (!ok) std::cout << "SqliteWidget::execute refused or failed: " << m_lastMessage << std::endl;
    Q_EMIT databaseModified();
    reloadTables();
    loadSQL();
}

}  // namespace Tarnwick
