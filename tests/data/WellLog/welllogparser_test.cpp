/*
 * Covers the reading of LAS text, from a single header line to a whole file with sections, curves
 * and tables. A header line is split into key, units, data and description; the parser collects
 * these by section and then fills one array per curve from the data rows. Each curve also marks
 * which of its cells are present, and a cell's value means something only where that mark is set.
 * The last test gives several files to one parser in turn, as each must start without traces of
 * the one before.
 */
#include "data/WellLog/welllogparser.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tarnwick;
using Strings = std::vector<std::string>;

namespace {

RootPath writeLines(const QTemporaryDir& dir, const std::string& name, const Strings& lines)
{
    const RootPath path = VelmoraAppData::root_path_of(dir.path().toStdString()).child(name);
    VELMORA_SETUP(VelmoraFileSystem::instance().text_save(path, lines));
    return path;
}

// The "~A" line comes last on purpose: rows can simply be appended, further sections are inserted
// just before it, and removing the last line gives a file without data. The text in front of the
// first section belongs to none and must be skipped.
Strings lasHeader(const Strings& wellLines, const Strings& curves)
{
    Strings lines = {"text before the first section", "~VERSION INFORMATION", " VERS.   2.0 : CWLS log ASCII",
                     " WRAP.   NO  : one line per depth step", "~Well"};
    lines.insert(lines.end(), wellLines.begin(), wellLines.end());
    lines.push_back("~Curve information");
    lines.insert(lines.end(), curves.begin(), curves.end());
    lines.push_back("~ASCII LOG DATA");
    return lines;
}

Strings columns(const Table& t)
{
    Strings out;
    for (int32_t c = 0; c < t.column_count(); ++c) out.push_back(t.column_name(c));
    return out;
}

const Strings kCurves = {"DEPT.M   : depth", "DT.US/M 1 : sonic", "GR.  : gamma ray"};

}  // namespace

TEST(WellLogParameter, ParsesHeaderLines)
{
    struct Case {
        const char* line;
        bool valid;
        const char* key;
        const char* units;
        const char* data;
        const char* description;
    };
    // The key ends at the first period, the units at the next space and the data at the last
    // colon, so "10:30 : time: of day" gives the data "10:30 : time". A description keeps its
    // leading space and loses trailing ones. Without a space after the period the line is not
    // valid, though its key is still filled in.
    const Case cases[] = {
        {"DEPT.M   : depth", true, "DEPT", "M", "", " depth"},
        {"  STRT.M 100.5 : start  ", true, "STRT", "M", "100.5", " start"},
        {"WELL.  North 1 : well name", true, "WELL", "", "North 1", " well name"},
        {"TIME.  10:30 : time: of day", true, "TIME", "", "10:30 : time", " of day"},
        {"NULL.-999.25:", false, "NULL", "", "", ""},
        {"GR.:gamma ray", false, "GR", "", "", "gamma ray"},
        {".M 1 : no mnemonic", false, "", "", "", ""},
        {"# STRT.M 1 : comment", false, "", "", "", ""},
        {"~W.a b : section", false, "", "", "", ""},
        {"STRT.M 100", false, "", "", "", ""},
        {"STRT M 1 : no period", false, "", "", "", ""},
            };
    for (const auto& c : cases) {
        // Adds the header line to each failure message, since the checks themselves do not say
        // which case is running.
        SCOPED_TRACE(c.line);
        const WellLogParameter p(c.line);
        EXPECT_EQ(p.Valid, c.valid);
        EXPECT_EQ(p.Key, c.key);
        EXPECT_EQ(p.Units, c.units);
        EXPECT_EQ(p.Data, c.data);
        EXPECT_EQ(p.Description, c.description);
    }
}

TEST(WellLogParser, ReadsHeaderCurvesAndRows)
{
    QTemporaryDir dir;
    // These lines try the conversion of numbers: a unit stuck to the value, a number too large for
    // a double, and a second start depth in lower case.
    Strings lines = lasHeader({"STRT.M 100.5m : start", "STOP.M 1e999 : stop", "NULL.  -999.25 : null",
                               "API.  42-001 : api", "WELLX.M 1000 : x", "strt.M 10 : lower case"},
                              kCurves);
    // The new sections go in front of the "~A" line; anything after it would be read as data rows.
    lines.insert(lines.end() - 1, {"~Parameter", "EKB.M 35.9 : kelly", "~Other", "free text"});
    lines.insert(lines.end(), {
                                  "100 -999.25 5",       // row 0: null text
                                  "101 -9999 abc",       // row 1: below the null, no number
                                  "102 -999.2 1e999",    // row 2: present, out of range
                                  "103 7",               // row 3: one token short
                                  "104\t8 9 10",         // row 4: one token more
                                  "105 11\t12",          // row 5: tabs separate
                              });
    // A row far beyond any fixed work area.
    lines.push_back("106 " + std::string(3000, ' ') + "13 14");
    WellLogParser p;
    p.setFileName(writeLines(dir, "a.las", lines));
    ASSERT_TRUE(p.Valid);
    EXPECT_EQ(p.CurveNames, "DEPT,DT,GR");
    // All seven rows count, including the two whose number of tokens is wrong, so a row keeps its
    // index in the arrays.
    EXPECT_EQ(p.Length, 7);
    // The letter after 100.5 is ignored, and the later lower-case "strt" line with 10 does not
    // replace this value.
    EXPECT_EQ(p.Depth_Start, 100.5);
    EXPECT_EQ(p.Depth_Stop, -999.25);  // out of range: the null value
    EXPECT_EQ(p.Depth_Step, -999.25);  // missing: the null value
    EXPECT_EQ(p.WellX, 1000.0);
    EXPECT_EQ(p.Ekb, 35.9);
    EXPECT_EQ(p.API, "42-001");
    // Stands for a missing UWI line. parameterData, in contrast, returns the fallback that its
    // caller passes in.
    EXPECT_EQ(p.UWI, "ERROR");
    EXPECT_EQ(p.NullText, "-999.25");
    EXPECT_EQ(p.parameterData("EKB", "?"), "35.9");
    EXPECT_EQ(p.parameterData("KB", "?"), "?");
    EXPECT_TRUE(p.hasCurve("DT"));
    EXPECT_FALSE(p.hasCurve("dt"));

    const auto dt = p.curve("DT");
    const auto gr = p.curve("GR");
    ASSERT_TRUE(dt && gr);
    // Gives -1 for a cell that is not present. No row contains -1, so the two cannot be confused.
    const auto cell = [](const std::shared_ptr<WellLogCurve>& c, int32_t i) {
        return c->Present->get(i) ? c->Values->get(i) : -1.0;
    };
    EXPECT_EQ(cell(dt, 0), -1.0);
    EXPECT_EQ(cell(gr, 0), 5.0);
    EXPECT_EQ(cell(dt, 1), -1.0);
    EXPECT_EQ(cell(gr, 1), -1.0);
    // The number is stored although the cell counts as absent, so code that reads Values without
    // asking Present would take -9999 for a measurement.
    EXPECT_EQ(dt->Values->get(1), -9999.0);
    // -999.2 is just above the null value of -999.25 and is therefore a real value; -9999 in the
    // row before lies below it and is not.
    EXPECT_EQ(cell(dt, 2), -999.2);
    EXPECT_EQ(cell(gr, 2), -1.0);
    // With a token too few or too many, values cannot be matched to curves, so the whole row is
    // absent, including its depth.
    EXPECT_EQ(cell(p.curve("DEPT"), 3), -1.0);
    EXPECT_EQ(cell(p.curve("DEPT"), 4), -1.0);
    EXPECT_EQ(cell(gr, 5), 12.0);
    EXPECT_EQ(cell(p.curve("DEPT"), 6), 106.0);
    EXPECT_EQ(cell(gr, 6), 14.0);

    const auto curves = p.curvesTable();
    EXPECT_EQ(curves->m_name, "Curves");
    EXPECT_EQ(columns(*curves), (Strings{"Name", "Units", "Data", "Description"}));
    ASSERT_EQ(curves->row_count(), 3);
    EXPECT_EQ(curves->getString(1, 0), "DT");
    EXPECT_EQ(curves->getString(1, 1), "US/M");
    // The 1 between units and colon in the curve's line is its data, not part of the units.
    EXPECT_EQ(curves->getString(1, 2), "1");
    const auto params = p.parametersTable();
    EXPECT_EQ(params->m_name, "ParameterList");
    EXPECT_EQ(params->row_count(), 7);  // six of "~W", then "~P"
    EXPECT_EQ(params->getString(6, 0), "EKB");
    // The section is found under its first two characters, although the line in the file reads
    // "~Well".
    const auto well = p.section("~W")->parametersTable("Params");
    EXPECT_EQ(well->m_name, "Params");
    EXPECT_EQ(columns(*well), (Strings{"Key", "Units", "Description", "Value"}));
    // The table shows the text of the file, unit included, while Depth_Start above holds the
    // number taken from it.
    EXPECT_EQ(well->getString(0, 3), "100.5m");
}

TEST(WellLogParser, IncompleteAndReusedFiles)
{
    QTemporaryDir dir;
    WellLogParser p;
    // Without "~A": not valid, no curves.
    Strings noData = lasHeader({"NULL.  -5 : null"}, kCurves);
    // Removes the "~A" line, which lasHeader puts last.
    noData.pop_back();
    p.setFileName(writeLines(dir, "b.las", noData));
    EXPECT_FALSE(p.Valid);
    EXPECT_TRUE(p.Curves.empty());
    // The header has been read all the same, so filled sections alone do not mean that a file is
    // valid.
    EXPECT_FALSE(p.Sections.empty());

    // Only the "~A" line: valid, curves of the minimum length, tables empty.
    // The earlier file's null value does not survive.
    p.setFileName(writeLines(dir, "c.las", lasHeader({"null.  -5 : lower case"}, kCurves)));
    ASSERT_TRUE(p.Valid);
    // The key is found in lower case too. The value also differs from the default, so the next
    // file can show whether it is reset.
    EXPECT_EQ(p.NullValue, -5.0);
    p.setFileName(writeLines(dir, "d.las", lasHeader({}, kCurves)));
    ASSERT_TRUE(p.Valid);
    EXPECT_EQ(p.Length, 0);
    EXPECT_EQ(p.NullText, "");
    // Without a null line the text is empty, but the number falls back to -999.25, so absent cells
    // can still be recognised.
    EXPECT_EQ(p.NullValue, -999.25);
    ASSERT_EQ(p.Curves.size(), 3u);
    // Length is 0, yet the arrays have at least one element, filled with -9999. Loops therefore
    // have to run to Length and not to the array's size.
    EXPECT_EQ(p.Curves[0]->Values->get(0), -9999.0);
    EXPECT_EQ(p.curvesTable()->column_count(), 0);
    EXPECT_EQ(p.parametersTable()->column_count(), 0);

    p.setFileName(VelmoraAppData::root_path_of(dir.path().toStdString()).child("missing.las"));
    EXPECT_FALSE(p.Valid);
    // A failed read also clears the lines of the file before it, so nothing of d.las can pass for
    // the missing file.
    EXPECT_TRUE(p.RawLines.empty());
}
