#include "qt/Uphole/upholemanagerwidget.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Uphole/upholesurvey.h"
#include "qt/Graphics/colorwidgets.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Uphole/depthbuilderwidget.h"
#include "qt/Uphole/pr_uphole.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/qt/Shared/tab_pages_testing.h"
#include "tests/tools/screenshot_testing.h"
#include "tests/tools/setup_saves.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

std::string root() { return VelmoraAppData::instance().velmoraPath().text(); }

// Runs `fill` on the next modal option dialog, then presses OK; a dialog
// that refuses (it stays open) is cancelled, after `refused` has been told
// what it kept.
void answerDialog(const QString& title, std::function<void(WidgetDialog*)> fill,
                  std::function<void(WidgetDialog*)> refused = nullptr)
{
    QTimer::singleShot(0, [title, fill, refused] {
        auto* d = qobject_cast<WidgetDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), title);
        fill(d);
        d->handleAccept();
        if (d->m_accepted) return;
        if (refused) refused(d);
        d->handleCancel();
    });
}

// The name the dialog kept open with after refusing it; empty when it
// closed.
QString createSurvey(UpholeManagerWidget& w, const QString& name)
{
    QString kept;
    answerDialog(
        "Create new uphole survey", [name](WidgetDialog* d) { d->findChild<QLineEdit*>()->setText(name); },
        [&kept](WidgetDialog* d) { kept = d->isVisible() ? d->findChild<QLineEdit*>()->text() : QString(); });
    w.newUpholeSurvey();
    return kept;
}

std::string writeFile(const std::string& name, const std::vector<std::string>& lines)
{
    const std::string path = root() + "/" + name;
    VELMORA_SETUP(VelmoraFileSystem::instance().text_save(VelmoraAppData::root_path_of(path), lines));
    return path;
}

void clickAt(UpholeManagerWidget& w, double x, double y)
{
    w.m_mapClick->WorldX = x;
    w.m_mapClick->WorldY = y;
    w.handleMapClick(w.m_mapClick.get());
}

// A look at the window when VELMORA_SCREENSHOT_DIR names a folder.
void screenshot(QWidget& w, const char* name)
{
    const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    w.resize(1500, 800);
    w.show();
    QApplication::processEvents();
    w.grab().save(QString(dir) + "/" + name + ".png");
}

template <typename T>
int countOf(const std::vector<std::shared_ptr<PRWrapper>>& list)
{
    int n = 0;
    for (const auto& r : list) n += dynamic_cast<T*>(r->m_renderable.get()) != nullptr;
    return n;
}

}  // namespace

// An empty data root: no survey, editing disabled. Names of one character
// and names that cannot be folders are refused on OK, saying why, with the
// dialog kept open, and create nothing; a good one is created, opened and
// enables the editing controls.
TEST(UpholeManagerWidget, SurveysAreCreatedOnlyUnderAcceptedNames)
{
    ScriptedAskScope scope;
    testing::internal::CaptureStdout();
    UpholeManagerWidget w;
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("UpholeManagerWidget:: reloadBasemap() m_upholeSurvey.get() == nullptr"), std::string::npos);
    EXPECT_FALSE(w.m_upholeSurvey);
    for (QWidget* c : {w.m_editClear, w.m_editFBR, w.m_editImport}) EXPECT_FALSE(c->isEnabled());
    EXPECT_EQ(w.m_basemap->m_plot->m_image->m_baseList.size(), 0u);

    testing::internal::CaptureStdout();
    for (const char* refused : {"a", "up/../hole", "C:drive"}) EXPECT_EQ(createSurvey(w, refused), refused);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(VelmoraAppData::uphole_list(VelmoraAppData::data_root(root())).empty());
    const std::string badName = "New uphole survey name / Names may not contain / \\ : or control characters";
    EXPECT_EQ(scope.ask->of("message"),
              (std::vector<std::string>{"New uphole survey name / \"New uphole survey name\" needs at least two "
                                        "characters.",
                                        badName, badName}));
    EXPECT_FALSE(w.m_upholeSurvey);

    testing::internal::CaptureStdout();
    createSurvey(w, "North");
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(VelmoraAppData::uphole_list(VelmoraAppData::data_root(root())), std::vector<std::string>{"North"});
    ASSERT_TRUE(w.m_upholeSurvey);
    EXPECT_EQ(w.m_upholeSurvey->m_name, "North");
    EXPECT_EQ(w.m_comboUphole->currentText(), "North");
    EXPECT_NE(out.find("UpholeManagerWidget:: handleUpholeCombo() name North\n"), std::string::npos);
    for (QWidget* c : {w.m_editClear, w.m_editFBR, w.m_editImport}) EXPECT_TRUE(c->isEnabled());
}

// Imports through the dialog add locations; a click selects the nearest one
// and fills the table, the info line and both plots (one axis-lines overlay
// each, however often). A bad file is "Cannot import" and keeps the survey.
TEST(UpholeManagerWidget, ImportsSelectionAndTheSelectedLocation)
{
    ScriptedAskScope scope;
    testing::internal::CaptureStdout();
    UpholeManagerWidget w;
    createSurvey(w, "Imports");
    const std::string f1 = writeFile("f1.txt", {"100,200", "10,5", "20,9", "", "5000,200", "10,4"});
    const std::string v1 = writeFile("v1.txt", {"3000,3000", "10,1500", "20,2000"});
    for (const auto& [path, index] : {std::pair{f1, 0}, std::pair{v1, 1}}) {
        answerDialog("Import uphole information", [path = path, index = index](WidgetDialog* d) {
            d->findChild<QLineEdit*>()->setText(QString::fromStdString(path));
            d->findChild<QComboBox*>()->setCurrentIndex(index);
        });
        w.addUpholesV1();
    }
    ASSERT_EQ(w.m_upholeSurvey->count(), 3);
    EXPECT_EQ(countOf<PR_UpholeSurveyLocations>(w.m_basemap->m_plot->m_image->m_baseList), 1);

    clickAt(w, 120.0, 190.0);
    clickAt(w, 110.0, 210.0);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(w.m_upholeSurvey->selected(), w.m_upholeSurvey->m_locations[0]);
    ASSERT_EQ(w.m_table->columnCount(), 4);
    QStringList headers;
    for (int c = 0; c < 4; ++c) headers << w.m_table->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, (QStringList{"Depth", "Time - corr", "Time - uncorr", "V_Int"}));
    EXPECT_EQ(w.m_table->rowCount(), 3);
    EXPECT_EQ(w.m_table->item(1, 3)->text(), "2000");
    EXPECT_EQ(w.m_table->item(2, 3)->text(), "2500");
    EXPECT_NE(w.m_lblInfo->text().indexOf("Interval velocities computed from time/depth"), -1);
    EXPECT_NE(w.m_lblInfo->text().indexOf("blue"), -1);
    for (auto* plot : {w.m_plotTD, w.m_plotVINT}) {
        EXPECT_EQ(countOf<PR_AxisLines>(plot->m_plot->m_image->m_overlayList), 1);
        EXPECT_EQ(plot->m_plot->m_image->m_baseList.size(), 1u);
    }
    EXPECT_TRUE(w.m_upholeSurvey->selected()->m_record->tree_exists("CompMethod1"));

    testing::internal::CaptureStdout();
    clickAt(w, 3000.0, 2900.0);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(w.m_lblInfo->text().indexOf("Times computed from vint/depth"), -1);
    EXPECT_NE(w.m_lblInfo->text().indexOf("red"), -1);
    EXPECT_EQ(w.m_table->item(0, 3)->text(), "1500");
    w.m_comboMapOption->setCurrentIndex(1);
    w.m_leDepth->setText("15");
    w.handleMapOptions();
    screenshot(w, "uphole_manager");

    // A format error: one box, the survey as it was, on disk too.
    const std::string bad = writeFile("bad.csv", {"UH001,,", "1,2,3", "5,x,3.9"});
    scope.ask->answers = {{QString::fromStdString(bad)}};
    testing::internal::CaptureStdout();
    w.addUpholesZang();
    testing::internal::GetCapturedStdout();
    const auto messages = scope.ask->of("message");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Cannot import / ", 0), 0u) << messages[0];
    EXPECT_EQ(w.m_upholeSurvey->count(), 3);
    EXPECT_EQ(UpholeSurvey(VelmoraAppData::data_root(root()), "Imports").count(), 3);

    // A path typed into the field is read; a file cut at blanks yields no
    // location and says so, keeping the survey.
    const std::string spaced = writeFile("spaced.txt", {"100 200", "10 5"});
    answerDialog("Import uphole information", [&spaced](WidgetDialog* d) {
        QTest::keyClicks(d->findChild<QLineEdit*>(), QString::fromStdString(spaced));
    });
    testing::internal::CaptureStdout();
    w.addUpholesV1();
    testing::internal::GetCapturedStdout();
    const auto told = scope.ask->of("message");
    ASSERT_EQ(told.size(), 2u);
    EXPECT_NE(told[1].find(spaced + ": no uphole location in the file"), std::string::npos) << told[1];
    EXPECT_EQ(w.m_upholeSurvey->count(), 3);

    // A count or range that does not read or lies outside its range is
    // refused on its field and kept as typed: no curve is computed, the
    // survey's file stays as it was.
    testing::internal::CaptureStdout();
    w.handleComputeAllMethod1();
    testing::internal::GetCapturedStdout();
    const auto fileBytes = [&w] {
        QFile file(QString::fromStdString(w.m_upholeSurvey->m_dataPath.text()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray saved = fileBytes();
    ASSERT_FALSE(saved.isEmpty());
    // Every location's last curve: its range and count.
    const auto curves = [&w] {
        std::vector<std::pair<double, int32_t>> out;
        for (const auto& l : w.m_upholeSurvey->m_locations) out.emplace_back(l->m_method1Range, l->m_method1Count);
        return out;
    };
    const auto computed = curves();
    ASSERT_EQ(computed.at(0), (std::pair<double, int32_t>{10.0, 100}));
    struct Refused {
        QLineEdit* edit;
        const char* field;
        const char* typed;
    };
    for (const Refused& c : {Refused{w.m_leCount, "Number of points", "5"}, Refused{w.m_leCount, "Number of points", "2.5"},
                             Refused{w.m_leRange, "Depth range", "abc"}, Refused{w.m_leRange, "Depth range", "0"}}) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        const QString before = c.edit->text();
        c.edit->setText(c.typed);
        for (void (UpholeManagerWidget::*action)() :
             {&UpholeManagerWidget::handleComputeAllMethod1, &UpholeManagerWidget::handleComputeMethod1}) {
            scope.ask->said.clear();
            testing::internal::CaptureStdout();
            (w.*action)();
            testing::internal::GetCapturedStdout();
            ASSERT_EQ(scope.ask->said.size(), 1u);
            EXPECT_EQ(scope.ask->said[0].title, c.field);
            EXPECT_EQ(c.edit->text(), c.typed);
            EXPECT_EQ(fileBytes(), saved);
            EXPECT_EQ(curves(), computed);
        }
        c.edit->setText(before);
    }
}

// The three maps with their titles; the grid layer only where the map is
// valid, the locations always.
TEST(UpholeManagerWidget, SurveyMapsAndTheirTitles)
{
    ScriptedAskScope scope;
    testing::internal::CaptureStdout();
    UpholeManagerWidget w;
    createSurvey(w, "Maps");
    const struct {
        int option;
        const char* depth;
        const char* title;
    } cases[] = {{0, "50", "Velocity at depth 50.000000"},
                 {1, "0", "Travel time to depth 0.000000"},
                 {2, "0", "Maximum uphole depth"}};
    const auto& base = w.m_mapOptionsPlot->m_plot->m_image->m_baseList;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        w.m_leDepth->setText(c.depth);
        w.m_comboMapOption->setCurrentIndex(c.option);
        w.handleMapOptions();
        EXPECT_EQ(w.m_mapOptionsPlot->m_colorBar->m_title.toStdString(), c.title);
        EXPECT_EQ(countOf<PR_SimpleGrid>(base), 0) << "no locations, no map";
        EXPECT_EQ(countOf<PR_UpholeSurveyLocations>(base), 1);
    }
    w.m_upholeSurvey->location_add(1000.0, 1000.0, 0.0, "A", "")->time_add(10.0, 5.0, 5.0);
    w.m_leBinSize->setText("5");
    w.handleMapOptions();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(w.m_leBinSize->text(), "100");
    ASSERT_EQ(countOf<PR_SimpleGrid>(base), 1);
    EXPECT_EQ(base.size(), 2u);
    for (const auto& r : base)
        if (auto* grid = dynamic_cast<PR_SimpleGrid*>(r->m_renderable.get())) {
            EXPECT_EQ(grid->m_values->length1, 7);
            EXPECT_DOUBLE_EQ(grid->m_x0, 700.0);
            EXPECT_FLOAT_EQ(grid->m_values->m_data[3][3], 10.0f);
        }
}

// The uphole survey manager and the depth model builder show their plots and
// labels readable on every tab on a large and on a small screen.
TEST(UpholeWindows, ReadableOnLargeAndSmallScreens)
{
    struct Window {
        const char* name;
        std::function<QWidget*()> make;
    };
    const Window windows[] = {{"uphole_manager", [] { return new UpholeManagerWidget; }},
                              {"depth_builder", [] { return new DepthBuilderWidget; }}};
    ScriptedAskScope scope;
    for (const Window& window : windows) {
        SCOPED_TRACE(window.name);
        testing::internal::CaptureStdout();
        std::unique_ptr<QWidget> w(window.make());
        const std::vector<std::string> unreadable = Tarnwick::Test::unreadableOnBothScreens(*w);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(unreadable, std::vector<std::string>());
        Tarnwick::Test::screenshot(*w, window.name, Tarnwick::Test::kSmallScreen.width(),
                                   Tarnwick::Test::kSmallScreen.height());
    }
}
