// The AANS and VNS panels' exports: remembered options, refusals and
// failures, and uniform models read back through segyio.
#include "qt/AANS/aans_analysiswidget.h"
#include "qt/VNS/vnsanalysiswidget.h"

#include "data/AANS/aans_model.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/asciipointfile.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/VNS/tomovns.h"
#include "tests/qt/Database/statics_export_testing.h"
#include "tests/data/VNS/vns_segyio.h"
#include "tests/qt/AANS/import_testing.h"
#include "tests/qt/AANS/merge_fixture.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

#include "tests/tools/setup_saves.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

struct Panels {
    Panels()
    {
        // Every test starts without remembered export options.
        VelmoraAppData& app = VelmoraAppData::instance();
        if (auto d = app.defaults_get()) d->tree_set("TomoExportOptions", std::make_shared<DataStore>());
        aans = f.m_merge->aans_get("M1", false);
        vns = f.m_merge->vns_get("V1", false);
        a = std::make_unique<AANS_AnalysisWidget>(f.m_merge, aans);
        v = std::make_unique<VNSAnalysisWidget>(f.m_merge, vns);
    }
    std::string file(const std::string& name) const { return f.m_root + "/" + name; }
    MergeFixture f;
    std::shared_ptr<AANS_Model> aans;
    std::shared_ptr<TomoVNS> vns;
    std::unique_ptr<AANS_AnalysisWidget> a;
    std::unique_ptr<VNSAnalysisWidget> v;
};

std::vector<std::string> fieldsOf(QWidget* d)
{
    std::vector<std::string> out;
    for (const char* label : {"Maximum elevation (ft/m)", "Minimum elevation (ft/m)", "Sample spacing (ft/m)"})
        out.push_back(labeledControl<QLineEdit>(d, label)->text().toStdString());
    return out;
}

std::vector<std::string> linesOf(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

// The first grid SEG-Y dialog opens at 5800, 3000, 10; after 6000, 2500, 5
// every later one, AANS or VNS, opens with the stored texts.
TEST(ModelExports, GridSegyOptionsRemembered)
{
    Panels p;
    ScriptedAskScope scope;
    std::vector<std::string> first, second, third;
    const std::string out = p.file("a.sgy");
    runDialog([&] { p.a->menu_Export_Segy(); }, [&](QWidget* d) {
        first = fieldsOf(d);
        setLabeledText(d, "Maximum elevation (ft/m)", "6000");
        setLabeledText(d, "Minimum elevation (ft/m)", "2500");
        setLabeledText(d, "Sample spacing (ft/m)", "5");
        setLabeledText(d, "SEG-Y file name", QString::fromStdString(out));
    });
    EXPECT_EQ(first, (std::vector<std::string>{"5800", "3000", "10"}));
    const std::vector<std::string> stored = {"6000.000000", "2500.000000", "5.000000"};
    runDialog([&] { p.v->menu_Export_Segy(); }, [&](QWidget* d) { second = fieldsOf(d); });
    runDialog([&] { p.a->menu_Export_Segy_CSV(); }, [&](QWidget* d) { third = fieldsOf(d); });
    EXPECT_EQ(second, stored);
    EXPECT_EQ(third, stored);
}

// A number an export would use that does not read or lies outside its
// range is refused on its field, the dialog kept as typed, and nothing is
// written or remembered.
TEST(ModelExports, NumbersAreRefusedOnTheirField)
{
    Panels p;
    const auto defaults = VelmoraAppData::instance().defaults_get();
    ASSERT_TRUE(defaults);
    defaults->tree_get("TomoExportOptions")->value_set("leSpacing", "7");
    const QString out = QString::fromStdString(p.file("refused.out"));
    struct Case {
        void (AANS_AnalysisWidget::*slot)();
        const char* file;
        const char* label;
        const char* value;
    };
    for (const Case& c : {Case{&AANS_AnalysisWidget::menu_Export_Segy, "SEG-Y file name", "Sample spacing (ft/m)", "abc"},
                          Case{&AANS_AnalysisWidget::menu_Export_Segy, "SEG-Y file name", "Maximum elevation (ft/m)",
                               "300000"},
                          Case{&AANS_AnalysisWidget::menu_Export_Shot_Segy, "SEG-Y file name",
                               "Minimum elevation (ft/m)", ""},
                          Case{&AANS_AnalysisWidget::menu_Export_ASCII, "Output CSV file name", "Sample spacing (ft/m)",
                               "0.1"}}) {
        SCOPED_TRACE(std::string(c.label) + " " + c.value);
        ScriptedAskScope scope;
        const OkOutcome ok = pressOkWith([&] { ((*p.a).*c.slot)(); }, {{c.file, out}, {c.label, c.value}});
        EXPECT_FALSE(ok.closed);
        EXPECT_EQ(ok.texts.at(c.label), c.value);
        ASSERT_EQ(scope.ask->said.size(), 1u);
        EXPECT_EQ(scope.ask->said[0].title, c.label);
        EXPECT_FALSE(QFileInfo::exists(out));
    }
    EXPECT_EQ(defaults->tree_get("TomoExportOptions")->value_get("leSpacing", ""), "7");
}

// No output file, and an output that cannot be written: said, never
// "Export finished".
TEST(ModelExports, MissingOrUnwritableOutput)
{
    Panels p;
    ScriptedAskScope scope;
    const QString bad = QString::fromStdString(p.file("no/such/folder/x.csv"));
    runDialog([&] { p.a->menu_Export_ASCII(); }, [](QWidget*) {});
    runDialog([&] { p.a->menu_Export_ASCII(); }, [&](QWidget* d) { setLabeledText(d, "Output CSV file name", bad); });
    runDialog([&] { p.v->menu_Export_Ascii_Space(); }, [&](QWidget* d) { setLabeledText(d, "File name", bad); });
    EXPECT_EQ(scope.ask->boxes(), (std::vector<std::string>{"Cannot export / No output file selected",
                                                            "Cannot export / Export failed: " + bad.toStdString(),
                                                            "Cannot export / Export failed: " + bad.toStdString()}));
}

// The CSV node listing is in the C locale whatever the process says; the
// VNS listing ends every line with -9999.000 without halfway points.
TEST(ModelExports, TextListings)
{
    Panels p;
    ScriptedAskScope scope;
    const char* old = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const std::string csv = p.file("nodes.csv");
    runDialog([&] { p.a->menu_Export_ASCII(); }, [&](QWidget* d) {
        setLabeledText(d, "Maximum elevation (ft/m)", "300");
        setLabeledText(d, "Minimum elevation (ft/m)", "100");
        setLabeledText(d, "Output CSV file name", QString::fromStdString(csv));
    });
    std::setlocale(LC_NUMERIC, old ? old : "C");
    EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{" / Export finished"});
    const std::vector<std::string> lines = linesOf(csv);
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : {lines.front(), lines.back()}) {
        std::vector<std::string_view> fields;
        AsciiPointFile::fields(line, fields);
        ASSERT_EQ(fields.size(), 4u) << line;
        double v = 0.0;
        for (const auto& f : fields) EXPECT_TRUE(AsciiPointFile::number(f, v)) << line;
    }
    const std::string listing = p.file("nodes.txt");
    runDialog([&] { p.v->menu_Export_Ascii_Space(); },
              [&](QWidget* d) { setLabeledText(d, "File name", QString::fromStdString(listing)); });
    const std::vector<std::string> rows = linesOf(listing);
    ASSERT_FALSE(rows.empty());
    for (const std::string& row : rows) EXPECT_EQ(row.substr(row.size() - 9), "-9999.000") << row;
}

// Synthetic upholes say what they use; the statics export makes one
// time-stamped folder.
TEST(ModelExports, UpholesAndStatics)
{
    Panels p;
    ScriptedAskScope scope;
    const std::string out = runDialog([&] { p.v->menu_Analysis_SyntheticUpholes(); }, [&](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Generate synthetic uphole survey");
        setLabeledText(d, "Output file", QString::fromStdString(p.file("up.txt")));
    });
    EXPECT_NE(out.find("menu_Analysis_SyntheticUpholes  spacing 5000 xyzdt 0 minz 50 maxz 500"), std::string::npos)
        << out;
    // A statics field to export (without one there is nothing to export).
    VELMORA_SETUP(p.vns->geom_setColumn("Statics_Final", 2.5));
    Tarnwick::Test::OpenedFolders opened;
    testing::internal::CaptureStdout();
    p.v->menu_Statics_ExportAll();
    testing::internal::GetCapturedStdout();
    const QDir folder(QString::fromStdString(p.f.folder() + "/StaticsExport"));
    EXPECT_EQ(folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    ASSERT_FALSE(scope.ask->boxes().empty());
    EXPECT_EQ(scope.ask->boxes().back().rfind("Statics exported / Statics stored in path ", 0), 0u);
    EXPECT_EQ(opened.m_urls.size(), 1u);
}

// Uniform 2000 m/s models exported on the model grid and read back by
// segyio: one trace per covered node, 2000 in every sample inside.
TEST(ModelExports, UniformModelsThroughSegyio)
{
    Panels p;
    ScriptedAskScope scope;
    p.aans->threeD_Get(Hdr::Slowness)->fill(0.5f);
    p.vns->threeD_Get(Hdr::Slowness)->fill(0.5f);
    struct Case {
        std::function<void()> slot;
        std::string path;
        size_t traces;
    };
    // The AANS form writes the nodes whose grid cell is covered whole (7 x 8
    // here), the VNS form every covered node (9 x 8).
    const std::vector<Case> cases = {{[&] { p.a->menu_Export_Segy(); }, p.file("aans.sgy"), 56u},
                                     {[&] { p.v->menu_Export_Segy(); }, p.file("vns.sgy"), 72u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        runDialog(c.slot, [&](QWidget* d) {
            setLabeledText(d, "Maximum elevation (ft/m)", "0");
            setLabeledText(d, "Minimum elevation (ft/m)", "-60");
            setLabeledText(d, "Sample spacing (ft/m)", "20");
            setLabeledText(d, "SEG-Y file name", QString::fromStdString(c.path));
        });
        const SegyRead r = segyioRead(c.path);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.traces.size(), c.traces);
        for (const SegyTrace& t : r.traces)
            for (double s : t.samples) ASSERT_NEAR(s, 2000.0, 0.01);
    }
}
