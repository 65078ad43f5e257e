/*
 * Checks the HTML page builder and the help pages made with it against exact strings, so a changed
 * space or tag in the output fails a test. The builder tests run one operation at a time on a
 * freshly begun page and compare only the text it added. The help page tests take finished pages
 * and use regular expressions to pull out headings, paragraphs and list items, then compare their
 * order, number or text. Tables are matched together with their neighbouring markup, which also
 * fixes their place on the page.
 */
#include "data/Shared/htmlpage.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// The head that html_begin is expected to write, double spaces included; the adjacent literals
// join into one string. Both the builder test and the help page test compare whole prefixes with
// it, so a change to the page style has to be made here as well.
const std::string kHead =
    "<html><head><style>  table, th, td { border: 1px solid black; border-collapse: collapse; }  th "
    "{background-color: #96D4D4;  }  td, th {padding: 4px;  } </style> </head>";

std::string s(const QString& text) { return text.toStdString(); }

// What the operation appends after html_begin("T").
std::string appended(const std::function<void(HtmlPage&)>& op)
{
    // A new page for each call keeps pending rows and text of one case from reaching the next.
    HtmlPage p;
    p.html_begin("T");
    // Copied before the operation runs, because the operation changes m_text itself; only the
    // length of this copy is used, to cut off the part that was already there.
    const std::string before = s(p.m_text);
    op(p);
    return s(p.m_text).substr(before.size());
}

// The texts of the tag's elements, in page order.
std::vector<std::string> elements(const QString& page, const QString& tag)
{
    std::vector<std::string> out;
    // The lazy (.*?) stops at the first closing tag, so two paragraphs in a row give two matches
    // instead of one long one. The opening tag must have no attributes, and since the dot does not
    // match a line break, an element spanning lines would not be found.
    QRegularExpression re("<" + tag + ">(.*?)</" + tag + ">");
    for (auto it = re.globalMatch(page); it.hasNext();) out.push_back(s(it.next().captured(1)));
    return out;
}

std::vector<std::string> headings(const QString& page)
{
    std::vector<std::string> out;
    // The back reference makes the closing tag have the same level as the opening one. One
    // expression for both levels keeps h1 and h3 in their common page order, which two separate
    // searches would lose.
    QRegularExpression re("<h([13])>(.*?)</h\\1>");
    for (auto it = re.globalMatch(page); it.hasNext();) {
        const auto m = it.next();
        // Gives entries such as "h1 Imported Vertical Profiles"; a heading without text becomes
        // "h3 " with the trailing space.
        out.push_back("h" + s(m.captured(1)) + " " + s(m.captured(2)));
    }
    return out;
}

}  // namespace

TEST(HtmlPage, EachOperationAppendsItsExactMarkupWithTextsAsTheyAre)
{
    // One operation with the exact text it must add; an empty expected string means that the
    // operation leaves the page as it was.
    struct Case {
        const char* what;
        std::function<void(HtmlPage&)> op;
        std::string expected;
    };
    const QStringList six = {"h1", "a", "b", "c", "d", "e"};
    // The first entry of each column is its header, and a table is as long as its shortest column.
    // Columns of 6, 4 and 9 entries therefore give a header and three data rows, dropping the
    // rest, while 5, 5 and 1 leave just the header, and then no table is written.
    const std::vector<Case> cases = {
        {"h1", [](HtmlPage& p) { p.html_h1("Title"); }, "<h1>Title</h1>"},
        {"h3", [](HtmlPage& p) { p.html_h3("Sub"); }, "<h3>Sub</h3>"},
        {"markup inside a paragraph", [](HtmlPage& p) { p.html_paragraph("a <b>bold</b> & b"); },
         "<p>a <b>bold</b> & b</p>"},
        {"empty list", [](HtmlPage& p) { p.html_list({}); }, "<ul></ul>"},
        {"list", [](HtmlPage& p) { p.html_list({"x", "y"}); }, "<ul><li>x</li><li>y</li></ul>"},
        {"ordered list", [](HtmlPage& p) { p.html_ordered_list({"x"}); }, "<ol><li>x</li></ol>"},
        {"cell", [](HtmlPage& p) { p.html_cell("v", "td"); }, "<td>v</td>"},
        {"table of a header row only", [](HtmlPage& p) { p.html_table2({"A", "1"}, {"B"}); }, ""},
        {"table3 of 5, 5 and 1 rows",
         [](HtmlPage& p) { p.html_table3({"1", "2", "3", "4", "5"}, {"1", "2", "3", "4", "5"}, {"1"}); }, ""},
        {"table3 of 6, 4 and 9 rows",
         [six](HtmlPage& p) { p.html_table3(six, {"h2", "f", "g", "h"}, six + QStringList{"x", "y", "z"}); },
         "<table style=\"width:100%\"><tr><th>h1</th><th>h2</th><th>h1</th></tr><tr><td>a</td><td>f</td><td>a</td>"
         "</tr><tr><td>b</td><td>g</td><td>b</td></tr><tr><td>c</td><td>h</td><td>c</td></tr></table>"},
        {"rows collected and flushed as two columns",
         [](HtmlPage& p) {
             // The two-column flush leaves out the third value of each collected row.
             p.html_add_row("A", "B", "ignored");
             p.html_add_row("1", "2", "ignored");
             p.html_flush_table2();
             // The first flush empties the collected rows, so this second one must add nothing;
             // otherwise the table would appear twice.
             p.html_flush_table2();
         },
         "<table style=\"width:100%\"><tr><th>A</th><th>B</th></tr><tr><td>1</td><td>2</td></tr></table>"},
        {"rows cleared",
         [](HtmlPage& p) {
             p.html_add_row("A", "B", "C");
             p.html_add_row("1", "2", "3");
             p.html_clear_rows();
             // After clearing, this row is the only one and so counts as the header, which gives
             // no table. Had the earlier rows survived, a table would be written.
             p.html_add_row("x", "y", "z");
             p.html_flush_table3();
         },
         ""},
    };
    for (const Case& c : cases) EXPECT_EQ(appended(c.op), c.expected) << c.what;
}

TEST(HtmlPage, BeginReplacesThePageAndEndAppendsEachTime)
{
    HtmlPage p;
    // Text from before html_begin, which must be gone afterwards.
    p.html_paragraph("old");
    p.html_add_row("kept", "", "");
    p.html_begin("T");
    EXPECT_EQ(s(p.m_text), kHead + "<body><h3>T</h3>");
    EXPECT_EQ(p.m_first, QStringList{"kept"}) << "the pending rows stay";
    // html_end returns the whole page and also changes the stored one, so the second call below
    // finds the closing tags already there and adds them again. A page should therefore be ended
    // once.
    EXPECT_EQ(s(p.html_end()), kHead + "<body><h3>T</h3></body></html>");
    EXPECT_EQ(s(p.html_end()), kHead + "<body><h3>T</h3></body></html></body></html>");

    // The ampersand comes out as a single &amp; and those of the new entities are not escaped
    // again. The page operations insert text unchanged, so callers holding plain text need this
    // step first.
    EXPECT_EQ(s(HtmlPage::escaped(QString("<a href=\"x\">&</a>"))), "&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;");
    EXPECT_EQ(s(HtmlPage::escaped(std::string("Merge <1>"))), "Merge &lt;1&gt;");
    EXPECT_EQ(s(HtmlPage::escaped(QString("North_2"))), "North_2") << "ordinary names unchanged";
}

TEST(HelpPages, EveryPageIsWholeWithAnEmptyTitleAndItsHeadingsInOrder)
{
    // One help page: its builder function, and its headings in the form that headings() returns.
    struct Page {
        const char* name;
        QString (*build)();
        std::vector<std::string> headings;
    };
    const std::vector<Page> pages = {
        {"batch jobs", help_batch_jobs_page,
         {"h3 ", "h3 Notes", "h3 Data prep speed", "h3 MPI", "h3 Temporary work directories."}},
        {"vertical profiles", help_vertical_profiles_page, {"h3 ", "h1 Imported Vertical Profiles"}},
        {"SEG-Y import", help_segy_import_page,
         {"h3 ", "h3 Required headers", "h3 Optional headers", "h3 Marine surveys"}},
        {"dataset storage", help_dataset_storage_page,
         {"h3 ", "h3 Dataset storage method", "h3 Dataset and merge creation options"}},
        {"data directory", help_data_directory_page,
         {"h3 ", "h3 VelmoraData directory", "h3 Decimation", "h3 System recording delay",
          "h3 Apply Station/Sensor limits"}},
        {"SEG-Y headers", help_segy_headers_page, {"h3 ", "h3 SEGY headers"}},
        {"stack display", help_stack_display_page,
         {"h3 ", "h3 Creating a stack", "h3 Pick the stacks", "h3 Update the model delay times"}},
        {"SEG-Y comparison", help_segy_comparison_page, {"h3 ", "h3 SEGY headers"}},
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(page.name);
        const QString text = page.build();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The empty h3 is the empty title, which is why each expected list begins with "h3
        // ".
        EXPECT_EQ(s(text).rfind(kHead + "<body><h3></h3>", 0), 0u);
        EXPECT_TRUE(text.endsWith("</body></html>"));
        // Together with the check above, this shows that the page was ended exactly once.
        EXPECT_EQ(text.count("</body></html>"), 1);
        EXPECT_EQ(headings(text), page.headings);
    }
    EXPECT_EQ(elements(help_batch_jobs_page(), "p").size(), 9u);
    EXPECT_EQ(elements(help_dataset_storage_page(), "p").size(), 7u);
    EXPECT_EQ(elements(help_data_directory_page(), "p").size(), 4u);
}

TEST(HelpPages, TablesListsAndLiteralTextsAreExact)
{
    // Both SEG-Y header pages must show this same table. Its third header is a single space, not
    // an empty cell.
    const std::string headers =
        "<table style=\"width:100%\"><tr><th>Table</th><th>Column</th><th> </th></tr><tr><td>Trace</td><td>Inline"
        "</td><td>Required</td></tr><tr><td>Trace</td><td>Crossline</td><td>Required</td></tr><tr><td>Trace</td><td>"
        "CdpX</td><td>Required</td></tr><tr><td>Trace</td><td>CdpY</td><td>Required</td></tr><tr><td>Trace</td><td>"
        "Elevation</td><td>Strongly recommended</td></tr></table>";
    // Including </body> in the searched text proves that the table is the last thing on the page.
    EXPECT_NE(s(help_segy_headers_page()).find("<h3>SEGY headers</h3>" + headers + "</body>"), std::string::npos);
    EXPECT_NE(s(help_segy_comparison_page()).find("<h3>SEGY headers</h3>" + headers + "</body>"), std::string::npos);

    const QString import = help_segy_import_page();
    EXPECT_EQ(elements(import, "p").front(), "<b>NOTE: see below for marine surveys</b>");
    std::string required = "<table style=\"width:100%\"><tr><th>Table</th><th>Column</th></tr>";
    // Builds eight rows, the four Shot columns before the four Station columns; the nesting order
    // of the loops is the expected row order.
    for (const char* table : {"Shot", "Station"})
        for (const char* column : {"Easting", "Northing", "Elevation", "PointNumber"})
            required += std::string("<tr><td>") + table + "</td><td>" + column + "</td></tr>";
    required += "</table>";
    // With both headings in the searched text, nothing else can stand between them and the table.
    EXPECT_NE(s(import).find("<h3>Required headers</h3>" + required + "<h3>Optional headers</h3>"), std::string::npos);
    const std::string optional =
        "<table style=\"width:100%\"><tr><th>Table</th><th>Column</th><th>Notes</th></tr>"
        "<tr><td>Shot</td><td>LineNumber</td><td>Recommended for 3D</td></tr>"
        "<tr><td>Shot</td><td>PointIndex</td><td>Usually just FFID</td></tr>"
        "<tr><td>Shot</td><td>WaterDepth</td><td></td></tr>"
        "<tr><td>Shot</td><td>Depth</td><td>Depth of charge or airguns</td></tr>"
        "<tr><td>Station</td><td>LineNumber</td><td>Recommended for 3D</td></tr>"
        "<tr><td>Station</td><td>PointIndex</td><td>Rarely used</td></tr>"
        "<tr><td>Station</td><td>WaterDepth</td><td></td></tr>"
        "<tr><td>Station</td><td>Depth</td><td>Depth of hydrophone/geophone</td></tr></table>";
    EXPECT_NE(s(import).find("<h3>Optional headers</h3>" + optional + "<h3>Marine surveys</h3>"), std::string::npos);
    EXPECT_EQ(elements(import, "p").size(), 8u);
    EXPECT_NE(elements(import, "p")[6].find("<br>LineNumber = Shift + StationX / BinSize<br>"), std::string::npos);

    const QString stack = help_stack_display_page();
    EXPECT_EQ(elements(stack, "p").front().rfind("<red>WARNiNG!!!!</red>", 0), 0u);
    // Twelve items in all; the two lists matched below account for three each.
    EXPECT_EQ(elements(stack, "li").size(), 6u + 3u + 3u);
    EXPECT_NE(s(stack).find("<ol><li>Create a new stack</li><li>Pick the stacks</li><li>Update the model delay "
                            "times</li></ol>"),
              std::string::npos);
    EXPECT_NE(s(stack).find("<p>You must do the following for each branch individually.</p><ol><li>Select the "
                            "second tab from the left</li><li>NOTE - be sure to select the correct pick version!</li>"
                            "<li>Enter the percentage update and click the update button </li></ol><p>Be sure to "
                            "update the polarities if you've made any changes</p></body>"),
              std::string::npos);

    const std::vector<std::string> profile = elements(help_vertical_profiles_page(), "p");
    const std::vector<std::string> layout = {"Profile Name,Easting,Northing,Elevation", "Depth,Velocity",
                                             "Depth,Velocity", "(repeat as needed)"};
    // Must stop the test on failure, as the fixed indexes below rely on 15 entries.
    ASSERT_EQ(profile.size(), 15u);
    EXPECT_EQ(profile[3], " ");
    EXPECT_EQ(profile[5], " ");
    // Paragraphs 6 to 9 and 10 to 13 show the same four-line file layout twice; the end iterators
    // are exclusive.
    EXPECT_EQ(std::vector<std::string>(profile.begin() + 6, profile.begin() + 10), layout);
    EXPECT_EQ(std::vector<std::string>(profile.begin() + 10, profile.begin() + 14), layout);
    EXPECT_EQ(profile[14], " ");
}
