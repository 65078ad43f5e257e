/*
 * Checks the text, name, number, time and machine-figure helpers against literal results, mostly
 * by walking a table of cases in a loop. The text streamed after an expectation tells which row
 * failed, since all rows of a loop share one source line. Where the right answer depends on the
 * machine or the moment, as for memory, threads and the current time, the tests check bounds or
 * the shape of the text instead of a value. Shell quoting is judged by a real /bin/sh, and the
 * time zone, a setting of the whole process, is changed only through a scope object that puts it
 * back.
 */
#include "data/Shared/utilities.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <regex>
#include <string>
#include <utility>
#include <vector>

using namespace Tarnwick;

namespace {

using List = std::vector<std::string>;

// Runs with TZ=UTC so local time texts of fixed instants are known.
class UtcZone {
public:
    UtcZone()
    {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        // The text is copied before setenv runs, because the pointer getenv gives may refer to
        // storage that setenv replaces.
        if (m_had) m_old = old;
        setenv("TZ", "UTC", 1);
        // The C library may keep the zone it worked out earlier; tzset makes it read the new TZ at
        // once.
        tzset();
    }
    // Being a destructor, this also runs when a failed ASSERT returns from the test early, so
    // later tests see the zone they started with.
    ~UtcZone()
    {
        if (m_had) setenv("TZ", m_old.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    // Tells an unset TZ from one set to an empty text. m_old is empty in both cases, but only the
    // first may end in unsetenv.
    bool m_had = false;
    std::string m_old;
};

}  // namespace

TEST(Utilities, NameMatchingIsWholeLengthAndAsciiCaseOnly)
{
    EXPECT_TRUE(string_equal_nocase("Easting", "EASTING"));
    EXPECT_FALSE(string_equal_nocase("Easting", "Easting "));
    // The first text is a proper prefix of the second, so a comparison that stopped at the shorter
    // length would accept the pair.
    EXPECT_FALSE(string_equal_nocase("Eastin", "Easting"));
    EXPECT_TRUE(string_equal_nocase("", ""));
    // Bytes outside A-Z/a-z are compared as they are.
    EXPECT_FALSE(string_equal_nocase("\xC4", "\xE4"));
    // In Latin-1 the bytes C4 and E4 are the two cases of one letter. They must come through both
    // conversions unchanged, so that the result does not depend on the locale.
    EXPECT_EQ(string_to_lower("Pick_NN1 \xC4"), "pick_nn1 \xC4");
    EXPECT_EQ(string_to_upper("Pick_nn1 \xE4"), "PICK_NN1 \xE4");

    EXPECT_TRUE(string_ends_with("shots.csv", "csv"));
    // Suffix and prefix tests heed case, unlike string_equal_nocase.
    EXPECT_FALSE(string_ends_with("shots.CSV", "csv"));
    EXPECT_TRUE(string_ends_with("shots.csv", ""));
    EXPECT_TRUE(string_ends_with("", ""));
    // The suffix is longer than the text (4 against 3 bytes). A start position computed as size
    // minus size would wrap round in an unsigned type, so the lengths must be compared first.
    EXPECT_FALSE(string_ends_with("csv", ".csv"));

    EXPECT_TRUE(string_starts_with("Statics_A", "Statics"));
    EXPECT_FALSE(string_starts_with("STATICS_B", "Statics"));
    EXPECT_TRUE(string_starts_with("x", ""));
    EXPECT_TRUE(string_starts_with("", ""));
    EXPECT_FALSE(string_starts_with("Stat", "Statics"));
}

TEST(Utilities, TrimChangesInPlaceAndChains)
{
    // All six blank characters of the C locale stand at both ends and a plain blank stands inside,
    // which has to survive the trimming.
    std::string s = " \t\r\n\f\vx y\v\f\n\r\t ";
    // Comparing addresses proves that the argument itself comes back and not a copy, which is what
    // lets the calls below be nested.
    EXPECT_EQ(&rtrim(s), &s);
    EXPECT_EQ(s, " \t\r\n\f\vx y");
    EXPECT_EQ(ltrim(s), "x y");
    std::string blank = " \t\n";
    // rtrim already empties this text, so ltrim has to cope with an empty string.
    EXPECT_EQ(ltrim(rtrim(blank)), "");
    std::string own = "--a-b--";
    // The second argument replaces the set of blanks; the dash between the letters is kept because
    // trimming stops at the first other character.
    EXPECT_EQ(ltrim(rtrim(own, "-"), "-"), "a-b");
}

TEST(Utilities, CharacterFilters)
{
    // Letters and digits are kept along with the listed extras. The blanks, brackets and # go, and
    // the allowed underscore simply does not occur here.
    EXPECT_EQ(string_keep_chars("Pick (new) #2", "_"), "Picknew2");
    EXPECT_EQ(string_keep_chars("a_b c,d", "_,"), "a_bc,d");
    EXPECT_EQ(string_clean_name("Model 1/B3.a-b_c!"), "Model1/B3.a-b_c");
    // Each accented letter is two bytes in UTF-8, and both bytes are dropped, leaving only the
    // plain t.
    EXPECT_EQ(string_clean_name("\xC3\xA9t\xC3\xA9"), "t");
    // Two blanks remain before the x. The comma parts one blank from a run of two, each side
    // shrinks to a single blank, and taking the comma out does not merge them again.
    EXPECT_EQ(string_clean_words("  Line  12 ,  x"), "Line 12  x");
    EXPECT_EQ(string_clean_words("a- b"), "a b");
    EXPECT_EQ(string_clean_words("a  b"), "a b");
    EXPECT_EQ(string_clean_words(""), "");
    // The vertical tab stays, so this set of blanks is narrower than the one the trim functions
    // use.
    EXPECT_EQ(remove_blanks_and_dashes(" Line-12\t\r\n_B\v"), "Line12_B\v");
}

TEST(Utilities, SplittingKeepsOrDropsEmptyTokens)
{
    struct Case {
        const char* name;
        std::string text;
        List keepEmpty;
        List dropEmpty;
    };
    // With empty tokens kept, n commas give n + 1 tokens: the first row has four commas and five
    // tokens, and an empty text still gives one. Blanks round a token are trimmed, those inside it
    // are not.
    const Case cases[] = {
        {"mixed", "a, b,,c ,", {"a", "b", "", "c", ""}, {"a", "b", "c"}},
        {"empty", "", {""}, {}},
        {"one", " x ", {"x"}, {"x"}},
        {"only commas", ",,", {"", "", ""}, {}},
        {"embedded blanks", " New Line , 2\t", {"New Line", "2"}, {"New Line", "2"}},
    };
    for (const Case& c : cases) {
        // The list starts with an entry that must still come first afterwards: both comma
        // splitters append to their output, while string_split_spaces empties it.
        List keep{"before"};
        string_split_keep_empty(c.text, keep);
        List expectKeep{"before"};
        expectKeep.insert(expectKeep.end(), c.keepEmpty.begin(), c.keepEmpty.end());
        EXPECT_EQ(keep, expectKeep) << c.name;

        List drop{"before"};
        string_split(c.text, drop);
        List expectDrop{"before"};
        expectDrop.insert(expectDrop.end(), c.dropEmpty.begin(), c.dropEmpty.end());
        EXPECT_EQ(drop, expectDrop) << c.name;
    }

    List parts;
    string_split_nonempty("/data//line1.sgy/", parts, '/');
    EXPECT_EQ(parts, (List{"data", "line1.sgy"}));
    parts.clear();
    string_split_nonempty("a\nb\n\n", parts, '\n');
    EXPECT_EQ(parts, (List{"a", "b"}));
}

TEST(Utilities, SplitSpacesEmptiesTheListAndStopsAtNul)
{
    List out{"stale"};
    // Only the blank character separates here; the tab stays inside its token.
    string_split_spaces("  12   34\t5 ", out);
    EXPECT_EQ(out, (List{"12", "34\t5"}));
    out = {"stale"};
    string_split_spaces("", out);
    EXPECT_TRUE(out.empty());
    // The length 7 is given because a string built from the bare literal would end at the NUL, and
    // the text behind it would not be tested.
    string_split_spaces(std::string("a b\0c d", 7), out);
    EXPECT_EQ(out, (List{"a", "b"}));
}

// A path's names as the kernel takes them: a name with spaces at its ends,
// or of spaces alone, is a name of its own, never trimmed to another.
TEST(Utilities, PathComponentsKeepEachNameAsGiven)
{
    using List = std::vector<std::string>;
    EXPECT_EQ(path_components("/a/ b /  //c"), (List{"a", " b ", "  ", "c"}));
    EXPECT_EQ(path_components(""), List{});
    EXPECT_EQ(path_components("//"), List{});
    EXPECT_EQ(path_components("x"), List{"x"});
}

TEST(Utilities, PathLastComponent)
{
    // With two or more names in the path the last one is returned, trimmed, so "a/ b " gives "b"
    // and "x//y//" gives "y". With fewer, the text comes back as it is, slashes included:
    // "/line1.sgy" and "data/". A backslash does not separate.
    const std::pair<std::string, std::string> cases[] = {
        {"C:/data/line1.sgy", "line1.sgy"}, {"a/ b ", "b"},       {"line1.sgy", "line1.sgy"},
        {"/line1.sgy", "/line1.sgy"},       {"data/", "data/"},   {"a\\b\\c", "a\\b\\c"},
        {"", ""},                           {"x//y//", "y"},
    };
    for (const auto& c : cases) EXPECT_EQ(path_last_component(c.first), c.second) << c.first;
}

TEST(Utilities, PathNameValidRefusesSeparatorsDotsAndControls)
{
    // Among the bytes refused, C0 AF is the overlong form of a slash, ED A0 80 encodes the
    // surrogate U+D800, and F4 90 80 80 encodes U+110000, one past the last code point.
    const std::string refused[] = {"",       ".",     "..",  "a/b",  "/",      "a\\b", "C:",  "a:b",
                                   std::string("a\0b", 3), "a\nb", "\t", "x\x1f", "del\x7f",
                                   // Bytes that are not UTF-8: stray, cut, overlong, surrogate, too high.
                                   "bad\xff\xfename", "cut\xc3", "\xc0\xafx", "\xed\xa0\x80", "\xf4\x90\x80\x80",
                                   // Longer than one path component may be, with its prefixes.
                                   std::string(kMaxNameBytes + 1, 'm'), std::string(300, 'm')};
    for (const auto& name : refused) {
        EXPECT_FALSE(path_name_valid(name)) << name_printable(name);
        EXPECT_FALSE(path_name_stored(name)) << name_printable(name);
    }
    // The last name has exactly kMaxNameBytes bytes, the counterpart of the one refused above with
    // one byte more. One literal is split after \x9c because the following b is a hex digit and
    // would be read into the escape.
    for (const std::string& name : {std::string("Line 12"), std::string("merge-1.v2"), std::string("a..b"),
                                    std::string("\xc3\x9c" "bung"), std::string("x y"),
                                    std::string("\xe6\xb8\xac\xe7\xb7\x9a"), std::string("\xf0\x9f\x8c\x8d"),
                                    std::string(kMaxNameBytes, 'm')}) {
        EXPECT_TRUE(path_name_valid(name)) << name;
        EXPECT_TRUE(path_name_stored(name)) << name;
    }
    // Hidden names look like the program's own (a merge build's folder, the
    // file layer's temporaries), and a blank at an end is lost where a path
    // is split or trimmed: refused as new names, still taken where they are
    // stored already.
    for (const std::string& name : {std::string(" "), std::string(" x "), std::string("x "),
                                    std::string("..."), std::string(".hidden"), std::string(".building_4000000_1"),
                                    std::string(".x.tmp123"), std::string("." + std::string(kMaxNameBytes - 1, 'm'))}) {
        EXPECT_FALSE(path_name_valid(name)) << name;
        EXPECT_TRUE(path_name_stored(name)) << name;
    }
    EXPECT_EQ(name_printable("bad\xff\xfename"), "bad\\xFF\\xFEname");
    // Valid UTF-8 is printed as it is; only the control character turns into an escape.
    EXPECT_EQ(name_printable("\xc3\x9c" "bung\n"), "\xc3\x9c" "bung\\x0A");
}

// The reason a refused name is given, the limit of a name that gets prefixes
// included.
// A data root's path: absolute, and every name in it one a name below a root
// may be. A NUL would end the path the system takes before the text ends.
TEST(Utilities, RootPathTextFollowsTheNamesRule)
{
    // Each path breaks one part of the rule. The one with a NUL has its length of 10 given, so
    // that the bytes after the NUL belong to the text.
    for (const std::string& path :
         {std::string(), std::string("/"), std::string("relative/root"), std::string("/data/a\0/b", 10),
          std::string("/data/\x01root"), std::string("/data/../etc"), std::string("/data/./root"),
          std::string("/data/c:root"), std::string("/data\\root")})
        EXPECT_FALSE(root_path_text_valid(path)) << name_printable(path);
    // Doubled and trailing slashes are accepted, and so is ".local": the names on the way may
    // start with a dot, as path_name_stored allows and path_name_valid does not.
    for (const std::string& path : {"/data/root", "/data/root/", "//data//root", "/home/u/.local/Velmora Data"})
        EXPECT_TRUE(root_path_text_valid(path)) << path;
}

TEST(Utilities, PathNameRefusalSaysWhy)
{
    const struct {
        std::string name;
        // The smaller of this and kMaxNameBytes counts: 300 bytes with a limit of 500 are refused
        // with the figure 200, and 195 bytes with kMaxNameBytes - 20 with the figure 180.
        size_t limit;
        std::string why;
    } cases[] = {
        {"Line 12", kMaxNameBytes, ""},
        {std::string(180, 'm'), 180, ""},
        {std::string(181, 'm'), 180, "Names may be at most 180 bytes long (this one has 181)"},
        {std::string(195, 'm'), kMaxNameBytes - 20, "Names may be at most 180 bytes long (this one has 195)"},
        {std::string(300, 'm'), 500, "Names may be at most 200 bytes long (this one has 300)"},
        {"", kMaxNameBytes, "Names may not be empty"},
        {".building_4000000_1", kMaxNameBytes, "Names may not start with a dot"},
        {"..", kMaxNameBytes, "Names may not start with a dot"},
        {"a/b", kMaxNameBytes, "Names may not contain / \\ : or control characters"},
        {"../../x", kMaxNameBytes, "Names may not contain / \\ : or control characters"},
        // Bytes that are no UTF-8 are said as such, unless a forbidden
        // character comes with them.
        {"bad\xff", kMaxNameBytes, "Names must be valid UTF-8 text (this one holds bytes that are no characters)"},
        {"Line \xc3\x28", kMaxNameBytes,
         "Names must be valid UTF-8 text (this one holds bytes that are no characters)"},
        {"a/bad\xff", kMaxNameBytes, "Names may not contain / \\ : or control characters"},
        {" ", kMaxNameBytes, "Names may not start or end with a blank"},
        {"   ", kMaxNameBytes, "Names may not start or end with a blank"},
        {" Line 12", kMaxNameBytes, "Names may not start or end with a blank"},
        {"Line 12 ", kMaxNameBytes, "Names may not start or end with a blank"},
        {"Line  12", kMaxNameBytes, ""},
    };
    // A name with several faults gets one reason. Forbidden characters come first: "../../x" also
    // starts with a dot and "a/bad\xff" also holds a bad byte, yet both are told about the
    // characters.
    for (const auto& c : cases) {
        EXPECT_EQ(path_name_refusal(c.name, c.limit), c.why) << name_printable(c.name);
        // Ties the reason to the yes-or-no check, so that the two cannot drift apart. The name of
        // 181 bytes is valid in itself but above its limit of 180, so it must still get a reason.
        EXPECT_EQ(path_name_refusal(c.name, c.limit).empty(), path_name_valid(c.name) && c.name.size() <= c.limit);
    }
}

// A quoted text read back by a real shell is the text itself, and nothing in
// it runs.
TEST(Utilities, ShellQuoteIsOneWordOfTheShell)
{
    const std::string texts[] = {"plain",          "/data/Velmora Data", "it's",   "a'b'c'", "; touch ran",
                                 "$(touch ran)`x`", "$HOME \\ \"q\"",       "",       "a\nb",  "*"};
    QTemporaryDir work;
    for (const auto& text : texts) {
        QProcess shell;
        // A text that did run "touch ran" would leave its file in this folder, where the check
        // below looks for it.
        shell.setWorkingDirectory(work.path());
        // The format puts a bar after each argument, so a text the shell split in two would print
        // two bars: "a|b|" instead of "a b|". QProcess hands the script to sh as one argument,
        // with no other shell between.
        shell.start("/bin/sh", {"-c", QString::fromStdString("printf '%s|' " + shell_quote(text))});
        ASSERT_TRUE(shell.waitForFinished(10000));
        EXPECT_EQ(shell.readAllStandardOutput().toStdString(), text + "|") << text;
        EXPECT_FALSE(QFile::exists(work.filePath("ran"))) << text;
    }
    // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped quote
    // is written, and the quoting is opened again.
    EXPECT_EQ(shell_quote("it's"), "'it'\\''s'");
    // shell_word quotes only what the shell would not take literally.
    EXPECT_EQ(shell_word("/data/run-1.2/job_%j.out"), "/data/run-1.2/job_%j.out");
    // The empty text needs quotes too, or it would vanish from the command line instead of being
    // an empty word.
    for (const auto& text : texts)
        if (text != "plain") EXPECT_EQ(shell_word(text), shell_quote(text)) << text;
}

TEST(Utilities, PrefixListsAndCommonItems)
{
    const List columns{"Statics_A", "Elevation", "Statics_", "statics_b", "Stat", "Statics_A"};
    // Order and duplicates are kept, and an item equal to the prefix counts. "statics_b" differs
    // by case and "Stat" is shorter than the prefix, so both stay out.
    EXPECT_EQ(string_list_with_prefix(columns, "Statics_"), (List{"Statics_A", "Statics_", "Statics_A"}));
    EXPECT_EQ(string_list_with_prefix(columns, ""), columns);
    EXPECT_TRUE(string_list_with_prefix(columns, "Missing").empty());

    const List other{"Zeta", "Statics_A", "Elevation", "Statics_B", "Statics_A", "Statics_"};
    // Statics_A comes out twice because it is twice in both lists. Statics_B has only a lower-case
    // partner in the other list and is not common.
    EXPECT_EQ(string_list_common_sorted(columns, other, "Statics_"), (List{"Statics_", "Statics_A", "Statics_A"}));
    EXPECT_EQ(string_list_common_sorted(columns, other, ""),
              (List{"Elevation", "Statics_", "Statics_A", "Statics_A"}));
}

TEST(Utilities, StringToDouble)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        double expected;
    };
    // The fallback -9999 lies outside the limits -100 and 100 on purpose: seeing it shows that it
    // is returned unclamped. Numbers too large or too small for a double, such as 1e999 and
    // 1e-999, give the fallback, whereas a written "inf" is a value and is clamped to 100.
    const Case cases[] = {
        {"", -9999},      {"abc", -9999},       {"TRUE", -9999},   {"true", 1},          {"false", 0},
        {" 12.5xyz", 12.5}, {"-3e1", -30},     {"1e999", -9999},  {"-1e999", -9999},    {"1e-999", -9999},
        {"-500", -100},   {"500", 100},         {"inf", 100},      {"-infinity", -100},  {"0x10", 16},
        {"12,5", 12},     {"+", -9999},
    };
    for (const Case& c : cases) EXPECT_EQ(string_to_double(c.text, -9999, -100, 100), c.expected) << c.text;
    // "true" and "false" are not clamped; NaN passes the clamp.
    EXPECT_EQ(string_to_double("true", -9999, 5, 10), 1);
    // NaN compares unequal even to itself, so isnan is needed in place of EXPECT_EQ.
    EXPECT_TRUE(std::isnan(string_to_double("nan", -9999, -100, 100)));
    EXPECT_EQ(string_to_double("1e300", 0, -inf, inf), 1e300);
    // A minimum above the maximum: below the minimum gives it, all else the maximum.
    EXPECT_EQ(string_to_double("1", 0, 10, 5), 10);
    EXPECT_EQ(string_to_double("20", 0, 10, 5), 5);
}

TEST(Utilities, StringToInt)
{
    struct Case {
        const char* text;
        int32_t expected;
    };
    // Reading is decimal, so "0x1F" stops after the 0, unlike string_to_double. A number outside
    // 32 bits gives the fallback -7 and not the nearer limit: 250 becomes 100, but 2147483648
    // becomes -7.
    const Case cases[] = {
        {"12.9", 12},          {"0x1F", 0},           {"", -7},          {"-", -7},          {"abc", -7},
        {" +42 ", 42},         {"-250", -100},        {"250", 100},      {"99999999999", -7}, {"-99999999999", -7},
        {"2147483648", -7},    {"99999999999999999999999", -7},          {"true", -7},
    };
    for (const Case& c : cases) EXPECT_EQ(string_to_int(c.text, -7, -100, 100), c.expected) << c.text;
    EXPECT_EQ(string_to_int("2147483647", 0, INT32_MIN, INT32_MAX), INT32_MAX);
    EXPECT_EQ(string_to_int("-2147483648", 0, INT32_MIN, INT32_MAX), INT32_MIN);
}

TEST(Utilities, GroupedIntegers)
{
    // The sign is not counted as a digit, or -123 would get a comma after the minus. INT64_MIN is
    // listed because its magnitude does not fit int64_t, so it cannot simply be negated.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1234567, "1,234,567"},
        {-123, "-123"},
        {-123456, "-123,456"},
        {-1234567, "-1,234,567"},
        {INT64_MAX, "9,223,372,036,854,775,807"},
        {INT64_MIN, "-9,223,372,036,854,775,808"},
    };
    for (const auto& c : cases) EXPECT_EQ(int_to_text_grouped(c.first), c.second) << c.first;
}

TEST(Utilities, DegreesMinutesSeconds)
{
    // 45.2525 leaves 0.2525 * 60 = 15.15 minutes, and 0.15 * 60 = 9.00 seconds. Rounding does not
    // carry: 0.999999 ends in 59.9964 seconds, printed as 60.00 behind 59 minutes. A negative
    // value puts its sign on each field.
    const std::pair<double, const char*> cases[] = {
        {12.5, "12:30:0.00"},  {45.2525, "45:15:9.00"}, {7, "7:0:0.00"},
        {0.999999, "0:59:60.00"}, {-97.2525, "-97:-15:-9.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(degrees_to_dms_text(c.first), c.second) << c.first;

    // The digits 45 30 1550 are degrees, minutes and hundredths of a second: 15.5 seconds are
    // 0.2583 minutes, and 30.2583 minutes give about 45.5043 degrees. The letter behind them does
    // not change the sign.
    const double expected = 45 + (30 + 1550 * 0.01 / 60.0) / 60.0;
    EXPECT_DOUBLE_EQ(dms_text_to_degrees("45301550N"), expected);
    EXPECT_DOUBLE_EQ(dms_text_to_degrees("45301550S"), expected);
    EXPECT_DOUBLE_EQ(dms_text_to_degrees_lon("123301550W"), 123 + (30 + 1550 * 0.01 / 60.0) / 60.0);
    // Short or non-numeric fields count as 0 instead of failing.
    EXPECT_DOUBLE_EQ(dms_text_to_degrees("45"), 45);
    EXPECT_DOUBLE_EQ(dms_text_to_degrees("4530"), 45.5);
    EXPECT_DOUBLE_EQ(dms_text_to_degrees(""), 0);
    EXPECT_DOUBLE_EQ(dms_text_to_degrees_lon("12"), 12);
    // Fields are found by position, so the unreadable degrees count as 0 and the 30 is still taken
    // as minutes, 30 / 60 = 0.5.
    EXPECT_DOUBLE_EQ(dms_text_to_degrees("xx30...."), 0.5);
}

TEST(Utilities, TimeTextsUseTheClassicLocaleForms)
{
    UtcZone utc;
    const std::time_t t = 1797473917;  // 2026-12-17 02:18:37 UTC
    EXPECT_EQ(local_time_text("%a %b %d %H:%M:%S %Y", t), "Thu Dec 17 02:18:37 2026");
    EXPECT_EQ(local_time_text("%B_%d_%Y_%H_%M_%S", 1772694489), "March_05_2026_07_08_09");

    // The current time cannot be compared with a literal, so only its form is checked. The seconds
    // pattern admits 60, which a leap second may give.
    const std::regex stamp("(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                           "[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}");
    EXPECT_TRUE(std::regex_match(time_now_string(), stamp)) << time_now_string();
    const std::regex jobStamp("(January|February|March|April|May|June|July|August|September|October|November|"
                              "December)_[0-3][0-9]_[0-9]{4}_[0-2][0-9]_[0-5][0-9]_[0-6][0-9]");
    EXPECT_TRUE(std::regex_match(timestamp_string(), jobStamp)) << timestamp_string();
}

TEST(Utilities, ProcessMemoryIsReadFromTheStatusLines)
{
    struct Case {
        const char* text;
        bool found;
        int64_t resident, virtualSize;
    } cases[] = {
        {"Name:\tx\nVmSize:\t  2048 kB\nVmRSS:\t 512 kB\n", true, 512 * 1024, 2048 * 1024},
        {"VmRSS: 7 kB\n", true, 7 * 1024, 0},
        {"VmRSS: kB\nVmSize: -5 kB\n", false, 0, 0},
        {"VmRSS: 99999999999999999999999 kB\n", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        // Starting from -1 shows that both outputs are written even when nothing is found, since 0
        // is expected then.
        int64_t resident = -1, virtualSize = -1;
        EXPECT_EQ(process_memory_parse(c.text, resident, virtualSize), c.found) << c.text;
        EXPECT_EQ(resident, c.resident) << c.text;
        EXPECT_EQ(virtualSize, c.virtualSize) << c.text;
    }
    // This process: a resident size below its virtual size.
    int64_t resident = 0, virtualSize = 0;
    ASSERT_TRUE(process_memory_bytes(resident, virtualSize));
    EXPECT_GT(resident, 0);
    EXPECT_GT(virtualSize, resident);
}

// The room is at most the physical memory; a size that is no number never
// fits, and a refusal names both figures.
TEST(Utilities, MemoryRefusalNamesTheSizeAndTheRoom)
{
    const double room = memory_room_bytes();
    EXPECT_GT(room, 0.0);
    EXPECT_LE(room, physical_memory_mb() * 1048576.0);
    EXPECT_EQ(memory_refusal("a small grid", 1024.0), "");
    // Twice the room plus another 1024^3 bytes leaves a wide margin, so the request is still
    // refused if memory is freed between the two calls.
    const std::string refused = memory_refusal("a large grid", room * 2.0 + 1073741824.0);
    // rfind with position 0 can match only at the start, which makes this a test for a prefix.
    EXPECT_EQ(refused.rfind("a large grid would need about ", 0), 0u) << refused;
    EXPECT_NE(refused.find(" GB of memory, more than the "), std::string::npos) << refused;
    EXPECT_TRUE(string_ends_with(refused, " GB this process can be given")) << refused;
    // (The room is the machine's of the moment, and may change meanwhile.)
    for (const double bytes : {std::nan(""), HUGE_VAL, 1e300})
        EXPECT_EQ(memory_refusal("a grid", bytes).rfind("a grid would need about more than 1e9 GB of memory, ", 0), 0u)
            << bytes;
}

TEST(Utilities, MachineFigures)
{
    const unsigned hw = hardware_thread_count();
    EXPECT_EQ(worker_thread_count(0), 1u);
    EXPECT_EQ(worker_thread_count(1), 1u);
    EXPECT_EQ(worker_thread_count(100000), hw == 0 ? 1u : hw);
    EXPECT_LE(worker_thread_count(2), 2u);
    EXPECT_GT(physical_memory_mb(), 0);
    // A given hardware count: 0 (unknown) gives 1; the cap holds above it.
    for (const auto& [hardware, expected] : {std::pair{0u, 1u}, {4u, 4u}, {16u, 16u}, {64u, 16u}})
        EXPECT_EQ(worker_thread_count(16, hardware), expected) << hardware;
    // The share beside others: the load beyond the caller's own process
    // (rounded) is taken off the hardware count; an unknown load leaves it.
    const struct {
        // The rows give load minus one, rounded: 1.4 takes off nothing, 1.6 takes off 1, and 9.0
        // leaves 16 - 8 = 8. With cap 8 and load 3.0 the share is 8 - 2 = 6, so the load comes off
        // the figure after the cap. The result does not fall below 1.
        unsigned cap, hardware;
        double load;
        unsigned share;
    } shares[] = {{64, 16, 0.0, 16},  {64, 16, 1.0, 16}, {64, 16, 1.4, 16}, {64, 16, 1.6, 15},
                  {64, 16, 9.0, 8},   {64, 16, 16.0, 1}, {64, 16, 60.0, 1}, {8, 16, 3.0, 6},
                  {64, 0, 5.0, 1},    {64, 16, -1.0, 16}, {64, 16, std::nan(""), 16},
                  {64, 16, HUGE_VAL, 16}, {64, 16, 1e300, 1}};
    for (const auto& c : shares)
        EXPECT_EQ(machine_share_thread_count(c.cap, c.hardware, c.load), c.share) << c.hardware << " " << c.load;
    // This form reads the load of the machine itself, so only the limits 1 and the cap can be
    // stated.
    EXPECT_GE(machine_share_thread_count(4), 1u);
    EXPECT_LE(machine_share_thread_count(4), 4u);
}
