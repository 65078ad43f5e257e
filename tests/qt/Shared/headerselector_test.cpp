/*
 * Checks the table and column selector of a grid and the widget for named option sets. The
 * selector keeps preferred names apart from its lists: they may be set before a dictionary
 * arrives, and tableName and columnName fall back to them while the typed text is too short.
 * Option sets are files in one folder, created from a scripted text answer and written by save
 * once the owner has filled the record.
 */
#include "qt/Shared/headerselector.h"

#include "data/Gather/gather.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "tests/tools/testsupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

// Offset occurs in both Trace and Shot, while Station has Easting alone, so a change of table can
// either keep or drop the column name.
std::shared_ptr<GatherDictionary> dictionary()
{
    auto d = std::make_shared<GatherDictionary>();
    for (const auto& [table, column] : std::vector<std::pair<std::string, std::string>>{
             {"Trace", "Offset"}, {"Trace", "Pick_User"}, {"Shot", "Easting"}, {"Shot", "Offset"}, {"Station", "Easting"}})
        d->addEntry(table, column, 6);
    return d;
}

// Answers every question with the next text (then cancels) and remembers
// the messages.
class Answers : public AskUser {
public:
    explicit Answers(std::vector<QString> texts) : m_texts(std::move(texts)) {}
    QString text(QWidget*, const QString&, const QString&, const QString&, bool* ok) override
    {
        *ok = !m_texts.empty();
        // With no text left, ok is already false, which the caller sees as a cancelled question.
        if (m_texts.empty()) return QString();
        QString t = m_texts.front();
        m_texts.erase(m_texts.begin());
        return t;
    }
    void message(QWidget*, const QString& title, const QString&) override { m_messages.push_back(title); }
    std::vector<QString> m_texts;
    std::vector<QString> m_messages;
};

}  // namespace

TEST(HeaderSelectorWidgetGrid, PreferredNamesWaitForTheDictionary)
{
    GridLayoutWidget grid;
    HeaderSelectorWidget_Grid h(grid, 0, "Table", "Column", false);
    ASSERT_NE(h.m_columnLabel, nullptr);
    h.setTable("Shot");
    h.setColumn("Offset");
    EXPECT_EQ(h.m_tables->count(), 0);  // only remembered
    h.setHeaderMap(dictionary());
    EXPECT_EQ(h.m_tables->currentText(), "Shot");
    EXPECT_EQ(h.m_columns->currentText(), "Offset");

    // The table changes: a column of the same name stays; one the table lacks goes.
    QSignalSpy changed(&h, SIGNAL(changed()));
    h.m_tables->selectText("Trace");
    // The handler is called directly, as no user picks from the list here; the two calls together
    // give one signal.
    h.handleTable();
    EXPECT_EQ(h.m_columns->currentText(), "Offset");
    EXPECT_EQ(changed.count(), 1);
    h.setColumn("Pick_User");
    h.setTable("Station");
    // Station has no Pick_User, so the choice falls to its only column.
    EXPECT_EQ(h.m_columns->currentText(), "Easting");

    // A preferred column the table lacks shows as typed text.
    h.setTable("Trace");
    h.setColumn("Elevation");
    EXPECT_EQ(h.m_columns->currentText(), "Elevation");

    // A null dictionary leaves both lists as they are.
    const int tables = h.m_tables->count();
    h.setHeaderMap(nullptr);
    EXPECT_EQ(h.m_tables->count(), tables);

    HeaderSelectorWidget_Grid same(grid, 5, "Axis header", "", true);
    EXPECT_EQ(same.m_columnLabel, nullptr);
}

TEST(HeaderSelectorWidgetGrid, NamesFallBackToThePreferredOnes)
{
    GridLayoutWidget grid;
    HeaderSelectorWidget_Grid h(grid, 0, "Sort header", "Column", false);
    h.setTable("Station");
    h.setColumn("LineNumber");
    // No header source yet: the lists are empty, their fields show the names.
    EXPECT_EQ(h.m_tables->count(), 0);
    EXPECT_EQ(h.m_tables->currentText(), "Station");
    EXPECT_EQ(h.m_columns->currentText(), "LineNumber");
    EXPECT_EQ(h.tableName(), "Station");
    EXPECT_EQ(h.columnName(), "LineNumber");

    auto d = std::make_shared<GatherDictionary>();
    d->addEntry("Station", "LineNumber", 6);
    d->addEntry("Trace", "Offset", 6);
    h.setHeaderMap(d);
    // Texts of fewer than 2 characters give the preferred names.
    for (const QString& typed : {QString(), QStringLiteral("T")}) {
        // Both texts are too short to count as names, even though the lists are filled by now.
        h.m_tables->setEditText(typed);
        h.m_columns->setEditText(typed);
        EXPECT_EQ(h.tableName(), "Station") << typed.toStdString();
        EXPECT_EQ(h.columnName(), "LineNumber") << typed.toStdString();
    }
    h.m_tables->setEditText("Trace");
    h.m_columns->setEditText("Offset");
    EXPECT_EQ(h.tableName(), "Trace");
    EXPECT_EQ(h.columnName(), "Offset");

    h.setInUse(false);
    EXPECT_FALSE(h.m_tables->isEnabled());
    EXPECT_FALSE(h.m_columns->isEnabled());
    // The notice replaces the label's text, and setInUse(true) has to bring the original wording
    // back.
    EXPECT_EQ(h.m_tableLabel->text(), QString("<font color=red>Not in use</font>"));
    EXPECT_EQ(h.m_columnLabel->text(), QString("<font color=red>Not in use</font>"));
    h.setInUse(true);
    EXPECT_TRUE(h.m_tables->isEnabled());
    EXPECT_TRUE(h.m_columns->isEnabled());
    EXPECT_EQ(h.m_tableLabel->text(), QString("<font color=black>Sort header</font>"));
    EXPECT_EQ(h.m_columnLabel->text(), QString("<font color=black>Column</font>"));
}

TEST(GuiOptionsSelectionWidget, NamedSetsInAFolder)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    // One text for each of the four newOptions calls, in the order they are made.
    auto answers = std::make_shared<Answers>(std::vector<QString>{"set2", "Q", "../x", "a/b"});
    AskUser::install(answers);
    GuiOptionsSelectionWidget w(VelmoraAppData::root_path_of(folder));
    EXPECT_EQ(w.m_list->count(), 0);
    EXPECT_EQ(w.m_options, nullptr);

    QSignalSpy changed(&w, SIGNAL(changed()));
    w.newOptions();  // "set2"
    // The file is there at once, before any save.
    EXPECT_TRUE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(folder + "/set2")));
    EXPECT_EQ(w.m_list->currentText(), "set2");
    EXPECT_GE(changed.count(), 1);

    w.newOptions();  // "Q": one character, ignored
    EXPECT_EQ(w.m_list->count(), 1);
    Reports reports;
    w.newOptions();  // "../x"
    w.newOptions();  // "a/b"
    // The name ../x points out of the folder and a/b into a subfolder; neither becomes a set, and
    // each is answered by one message.
    EXPECT_EQ(w.m_list->count(), 1);
    EXPECT_EQ(answers->m_messages, (std::vector<QString>{"Cannot save options", "Cannot save options"}));
    EXPECT_TRUE(reports.messages().empty()) << "typed names are told, not reported";

    // Save asks the owner to fill the record first.
    QObject::connect(&w, &GuiOptionsSelectionWidget::saveOptions, [&] { w.m_options->value_set("leX", "12"); });
    // The connected lambda runs at once when save emits its signal, so the value is in the record
    // before it is written.
    w.save();
    // Read back from the file, because w.m_options would hold 12 even if nothing had been stored.
    auto stored = VelmoraFileSystem::instance().dataStore_read(VelmoraAppData::root_path_of(folder + "/set2"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value_get("leX", ""), "12");
    // Takes out the global handler, so later tests do not meet these used-up answers.
    AskUser::install(nullptr);
}
