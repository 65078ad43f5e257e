/*
 * Checks the release history that a ChangeLog builds for itself, reading its entry list and its
 * table directly. The first test compares the table's opening and closing rows with quoted text.
 * The second walks the entries once, carrying the last date seen, to check the order of dates and
 * the empty pairs that separate releases, then looks up some changes by date and text.
 */
#include "qt/Shell/changelog.h"

#include "data/Shared/table.h"

#include <QDate>
#include <QLocale>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace Tarnwick;

TEST(ChangeLog, TableOpensAndEndsWithTheQuotedRows)
{
    ChangeLog log;
    auto& t = *log.m_table;
    ASSERT_EQ(t.column_names(), (std::vector<std::string>{"Date", "Modification"}));
    // Separators are rows of the table too, so the row count equals the number of entries, empty
    // pairs included.
    ASSERT_EQ(static_cast<size_t>(t.row_count()), log.m_entries.size());
    auto row = [&](int64_t r) {
        return std::make_pair(t.getString(static_cast<uint64_t>(r), 0), t.getString(static_cast<uint64_t>(r), 1));
    };
    using P = std::pair<std::string, std::string>;
    // Compared character by character, so a reworded or respelled entry has to be changed here as
    // well.
    const std::vector<P> head = {
        {"Thu Mar 19 2026", "Much improved station gather load times"},
        {"Fri Mar 13 2026", "Fixed bug in shot/station stack computation"},
        {"Fri Mar 13 2026", "Added hot key to pick single trace with no snap"},
        {"Fri Mar 13 2026", "Intermediate datum added to tomo segy export"},
        {"Fri Mar 13 2026", "Plus other minor fixes"},
        {"", ""},
        {"Tue Mar 03 2026", "Move shots and stations to original locations"},
        {"Tue Mar 03 2026", "Batch move shots and stations to locations predicted by delay time"},
        {"Tue Mar 03 2026", "Added interemdiate datum to VNS segy export"},
        {"", ""},
    };
    for (size_t r = 0; r < head.size(); ++r) EXPECT_EQ(row(static_cast<int64_t>(r)), head[r]) << r;
    const int64_t n = t.row_count();
    EXPECT_EQ(row(n - 3), P("Mon Nov 25 2024", "Change log added"));
    EXPECT_EQ(row(n - 2), P("Mon Nov 25 2024", "Synthetic P-P and P-SV SEGY generation"));
    EXPECT_EQ(row(n - 1), P("", ""));
}

TEST(ChangeLog, ReleasesRunNewestFirstEachClosedBySeparator)
{
    ChangeLog log;
    const auto& e = log.m_entries;
    // The C locale keeps the English day and month names readable whatever the language of the
    // machine.
    auto dateOf = [](const std::string& text) { return QLocale::c().toDate(QString::fromStdString(text), "ddd MMM dd yyyy"); };
    int releases = 0;
    QDate previous;
    for (size_t i = 0; i < e.size(); ++i) {
        if (e[i].first.empty()) {
            EXPECT_EQ(e[i].second, "") << i;
            EXPECT_GT(i, 0u);
            // EXPECT_GT does not end the test, so this guard keeps i - 1 from wrapping around when
            // the first entry is a separator.
            if (i > 0) {
                EXPECT_FALSE(e[i - 1].first.empty()) << "two separators at " << i;
            }
            // The last date stays in place across a separator, so the next release is still
            // compared with the one before it.
            continue;
        }
        const QDate date = dateOf(e[i].first);
        ASSERT_TRUE(date.isValid()) << e[i].first;
        EXPECT_FALSE(e[i].second.empty()) << i;
        // Counts changes of date, not dates: the first entry has nothing to differ from. An index
        // of 0 cannot get here, so e[i - 1] below exists.
        if (previous.isValid() && date != previous) {
            ++releases;
            EXPECT_LT(date, previous) << i;
            // Only the newest release is not closed by a separator.
            if (releases > 1) {
                EXPECT_TRUE(e[i - 1].first.empty()) << i;
            }
        }
        previous = date;
    }
    // One more than the changes counted: 35 distinct dates in a row give 34 changes.
    EXPECT_GE(releases + 1, 35);
    EXPECT_EQ(dateOf(e.front().first), QDate(2026, 3, 19));
    EXPECT_EQ(build_date(), "Mon Mar 16 2026");

    // Quoted changes from the middle of the history.
    const std::vector<std::pair<QDate, std::string>> quoted = {
        {QDate(2026, 1, 28), "Fixed serious window sizing issue"},
        {QDate(2025, 11, 13), "Pick time versus offset plots added"},
        {QDate(2025, 11, 6), "Velocity volume comparison using Velmora models added"},
        {QDate(2025, 6, 2), "Changed Cardovane++ user interface"},
        {QDate(2025, 2, 3),
         "Huge modification to the VNS algorithm which enable inversions to be run on surveys larger than 10,000 sq km"},
        {QDate(2024, 12, 30), "Create Velmora Merge using unmodified Cardovane projects"},
    };
    for (const auto& [date, text] : quoted) {
        bool found = false;
        // Text and date must match in the same entry; the right text under another date does not
        // count.
        for (const auto& entry : e) found |= entry.second == text && dateOf(entry.first) == date;
        EXPECT_TRUE(found) << text;
    }
}
