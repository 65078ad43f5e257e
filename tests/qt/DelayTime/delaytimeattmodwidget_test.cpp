/*
 * Checks the form that edits one attribute column of a delay time model: which inputs an operation
 * opens, which table rows it changes and what it tells the user. Each test builds a merge and a
 * model, sets combos by index and fields by text, runs performOperation, and compares the columns,
 * the history and the scripted dialogs. Columns are handled as one flat list, shots first and then
 * stations, so expected values depend on that order. Steps within a test share the model and start
 * from what the step before left in the tables.
 */
#include "qt/DelayTime/delaytimeattmodwidget.h"

#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/DelayTime/delaytime_window_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// The constructor's printing is captured to keep it out of the test log. GoogleTest allows one
// stdout capture at a time, so this must be called before a test starts its own.
std::unique_ptr<DelayTimeAttModWidget> formOn(const std::shared_ptr<Program_Merge>& merge,
                                              const std::shared_ptr<Model_DT>& model)
{
    testing::internal::CaptureStdout();
    auto w = std::make_unique<DelayTimeAttModWidget>(merge, model);
    testing::internal::GetCapturedStdout();
    return w;
}

// Values of a column: shots then stations.
std::vector<double> columnValues(Model_DT& model, const std::string& column)
{
    std::vector<double> v;
    for (const auto& t : {model.table_shot(), model.table_station()}) {
        // An index of -1 marks a table that lacks the column. Its rows then yield -1 each, so the
        // list still has one entry per row and the station values keep their positions.
        const int32_t c = t->column_index(column, -1);
        for (int64_t r = 0; r < t->row_count(); ++r) v.push_back(c < 0 ? -1 : t->getDouble(uint64_t(r), c));
    }
    return v;
}

// The list needs at least one value per row of both tables: at() throws when it runs short, while
// surplus values are ignored. The refusal test also calls this for a column that is already there
// and relies on column_add giving a usable index then.
void fillColumn(Model_DT& model, const std::string& column, const std::vector<double>& values)
{
    size_t i = 0;
    for (const auto& t : {model.table_shot(), model.table_station()}) {
        const int32_t c = t->column_add(column, ColumnType::Double);
        for (int64_t r = 0; r < t->row_count(); ++r) t->putDouble(uint64_t(r), c, values.at(i++));
    }
}

std::vector<std::string> historyTail(const Model_DT& model, size_t n)
{
    const auto& h = model.history();
    // Taking the smaller of n and the size keeps the start from falling before begin(): with 2
    // entries and n = 4, both entries come back.
    return std::vector<std::string>(h.end() - static_cast<long>(std::min(n, h.size())), h.end());
}

}  // namespace

TEST(DelayTimeAttModWidget, RowsFollowThePolygonAndTheOperation)
{
    auto merge = squareMerge("DTAttRows");
    auto model = squareModel(*merge, "M", 2);
    auto w = formOn(merge, model);
    EXPECT_EQ(w->m_comboBranch->count(), 2);
    EXPECT_EQ(w->m_comboOperation->count(), 6);
    ASSERT_TRUE(w->m_comboPolygon);
    // A choice other than 0 is made first, so that index 0 further down proves that operation 4
    // resets the polygon choice, not merely that it was left alone.
    w->m_comboPolygon->setCurrentIndex(2);
    w->m_comboConstraint->setCurrentIndex(1);
    EXPECT_TRUE(w->m_comboConstraintColumn->isEnabled());
    w->m_comboOperation->setCurrentIndex(4);
    EXPECT_EQ(w->m_comboPolygon->currentIndex(), 0);
    EXPECT_FALSE(w->m_comboPolygon->isEnabled());
    EXPECT_FALSE(w->m_comboConstraint->isEnabled());
    EXPECT_FALSE(w->m_comboConstraintColumn->isEnabled());
    w->m_comboOperation->setCurrentIndex(0);
    EXPECT_TRUE(w->m_comboPolygon->isEnabled());
    EXPECT_TRUE(w->m_leSmooth->isEnabled());
    EXPECT_FALSE(w->m_leConstant->isEnabled());

    // With false the merge has no polygon. The form then creates no polygon combo, so the pointer
    // is null, and it offers 4 operations instead of 6.
    auto plain = squareMerge("DTAttNoPolygon", false);
    auto form = formOn(plain, squareModel(*plain, "M", 1));
    EXPECT_EQ(form->m_comboPolygon, nullptr);
    EXPECT_EQ(form->m_comboOperation->count(), 4);
}

TEST(DelayTimeAttModWidget, ClipInsidePolygonWithinRangeOfAnotherColumn)
{
    auto merge = squareMerge("DTAttClip");
    auto model = squareModel(*merge, "M", 2);
    // Shots 100,100 / 400,400 inside, stations 250,250 inside; elevations pick
    // the rows whose Elevation lies in 100 .. 200.
    fillColumn(*model, "Velocity_2", {-50, 150, 150, 300, 500, 150, 150, 150});
    fillColumn(*model, "Elevation", {150, 150, 150, 150, 150, 250, 150, 150});
    auto w = formOn(merge, model);
    // Attribute 0 with branch index 1 addresses Velocity_2: the index counts from 0, the refractor
    // number in the column name from 1.
    w->m_comboAttribute->setCurrentIndex(0);
    w->m_comboBranch->setCurrentIndex(1);
    // The clip limits are not typed here, so the form's own starting values apply, 0 and 100 as
    // the history line below shows.
    w->m_comboOperation->setCurrentIndex(1);
    w->m_comboPolygon->setCurrentIndex(1);
    w->m_comboConstraint->setCurrentIndex(1);
    w->m_comboConstraintColumn->selectText("Elevation");
    w->m_leConstraintMin->setText("100");
    w->m_leConstraintMax->setText("200");
    ScriptedAskScope ask;
    testing::internal::CaptureStdout();
    w->performOperation();
    testing::internal::GetCapturedStdout();
    // The first shot rises from -50 to 0 and the second falls from 150 to 100. The last two shots
    // pass the Elevation constraint but lie outside the polygon, so 150 and 300 stay. The first
    // station falls from 500 to 100; the second has Elevation 250, outside the constraint, and
    // keeps 150.
    EXPECT_EQ(columnValues(*model, "Velocity_2"), (std::vector<double>{0, 100, 150, 300, 100, 150, 150, 150}));
    // One operation appends these lines in a fixed order: column, polygon, constraint, then the
    // operation with its limits.
    EXPECT_EQ(historyTail(*model, 4),
              (std::vector<std::string>{"Modify attribute Velocity_2", "Modify inside polygon",
                                        "Constraint: Elevation between 100.000000 and 200.000000",
                                        "Clip values outside range 0.000000 to 100.000000"}));
    // The advice depends on the attribute: a changed velocity suggests delay time analysis, a
    // changed delay time suggests velocity analysis.
    EXPECT_EQ(ask.ask->of("message"),
              (std::vector<std::string>{"Analysis recomendation / Suggestion - run delay time analysis"}));
}

TEST(DelayTimeAttModWidget, ConstantsPercentClipsAndTheAdvice)
{
    auto merge = squareMerge("DTAttConstant", false);
    auto model = squareModel(*merge, "M", 2);
    fillColumn(*model, "DelayTime_1", {10, 20, 30, 40, 10, 20, 30, 40});
    auto w = formOn(merge, model);
    w->m_comboAttribute->setCurrentIndex(1);
    // 5 % around the mean 25: 23.75 .. 26.25.
    w->m_comboOperation->setCurrentIndex(2);
    w->m_leClipPercent->setText("5");
    ScriptedAskScope ask;
    testing::internal::CaptureStdout();
    w->performOperation();
    // The mean is 200 / 8 = 25 and 5 % of it is 1.25, so 10 and 20 rise to the lower limit while
    // 30 and 40 fall to the upper one.
    EXPECT_EQ(columnValues(*model, "DelayTime_1"),
              (std::vector<double>{23.75, 23.75, 26.25, 26.25, 23.75, 23.75, 26.25, 26.25}));
    // A constraint column only the station table has: the shots stay.
    model->table_station()->column_add("OnlyStations", ColumnType::Double);
    w->m_comboOperation->setCurrentIndex(3);
    w->m_leConstant->setText("7");
    w->m_comboConstraint->setCurrentIndex(2);
    // The list is set directly, which leaves the new column as the one entry to choose.
    w->m_comboConstraintColumn->setStrings({"OnlyStations"});
    w->m_leConstraintMin->setText("5");
    w->m_leConstraintMax->setText("6");
    w->performOperation();
    testing::internal::GetCapturedStdout();
    // The station rows pass constraint 2 with its range of 5 to 6, although nothing was put in
    // their new column, and take 7. The shot rows keep the result of the percent clip.
    EXPECT_EQ(columnValues(*model, "DelayTime_1"),
              (std::vector<double>{23.75, 23.75, 26.25, 26.25, 7, 7, 7, 7}));
    EXPECT_EQ(ask.ask->of("message"), (std::vector<std::string>(2, "Analysis recomendation / Suggestion - run velocity analysis")));

    // Elevation of refractor 2 asks nothing; of refractor 1 it asks.
    w->m_comboAttribute->setCurrentIndex(2);
    w->m_comboConstraint->setCurrentIndex(0);
    w->m_comboBranch->setCurrentIndex(1);
    testing::internal::CaptureStdout();
    w->performOperation();
    w->m_comboBranch->setCurrentIndex(0);
    w->performOperation();
    testing::internal::GetCapturedStdout();
    // The scope has recorded the dialogs of the whole test, advice messages included, so only
    // questions are picked out. One question after two runs shows that just one of the two
    // refractors asked.
    std::vector<std::string> questions;
    for (const Said& s : ask.ask->said)
        if (s.kind == "question") questions.push_back(s.title);
    EXPECT_EQ(questions, (std::vector<std::string>{"Modify weathering velocity"}));
}

// A number the chosen operation (or its constraint) reads that does not read
// or lies outside its range is refused on its field, kept as typed, and the
// column and the history stay; the fields of other operations are not read.
TEST(DelayTimeAttModWidget, NumbersOfTheOperationAreRefusedOnTheirField)
{
    auto merge = squareMerge("DTAttRefused", false);
    auto model = squareModel(*merge, "M", 2);
    const std::vector<double> values = {10, 20, 30, 40, 10, 20, 30, 40};
    fillColumn(*model, "DelayTime_1", values);
    auto w = formOn(merge, model);
    w->m_comboAttribute->setCurrentIndex(1);
    struct Case {
        int operation;
        int constraint;
        QLineEdit* edit;
        const char* field;  // empty: not read, the operation runs
        const char* typed;
    };
    // The first five cases type into a field the chosen operation or constraint reads. In the last
    // two, constraint 0 leaves the maximum unused and operation 3 leaves the percent unused, so
    // the unreadable text must not stop the run.
    const Case cases[] = {
        {0, 0, w->m_leSmooth, "Smoothing radius (ft/m)", "abc"},
        {1, 0, w->m_leClipMax, "Clip - maximum value", ""},
        {2, 0, w->m_leClipPercent, "Clip - percent range", "150"},
        {3, 0, w->m_leConstant, "Constant value", "1e8"},
        {3, 1, w->m_leConstraintMin, "Constraint minimum", "low"},
        {3, 0, w->m_leConstraintMax, "", "high"},
        {3, 0, w->m_leClipPercent, "", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        w->m_comboOperation->setCurrentIndex(c.operation);
        w->m_comboConstraint->setCurrentIndex(c.constraint);
        // Put back at the end of the loop, so that a refused text does not also spoil a later case
        // that reads the same field.
        const QString before = c.edit->text();
        c.edit->setText(c.typed);
        const auto history = model->history();
        // A new scope per case lets the count of dialogs start from zero.
        ScriptedAskScope ask;
        testing::internal::CaptureStdout();
        w->performOperation();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.edit->text(), c.typed);
        if (*c.field) {
            // This must stop the test on failure, because the next line reads said[0].
            ASSERT_EQ(ask.ask->said.size(), 1u);
            EXPECT_EQ(ask.ask->said[0].title, c.field);
            EXPECT_EQ(columnValues(*model, "DelayTime_1"), values);
            EXPECT_EQ(model->history(), history);
        } else {
            EXPECT_EQ(ask.ask->of("message"),
                      (std::vector<std::string>{"Analysis recomendation / Suggestion - run velocity analysis"}));
            // The constant field is back at its starting text, which reads as 0, so all eight rows
            // are overwritten with 0. The refill below undoes that for the cases that follow.
            EXPECT_EQ(columnValues(*model, "DelayTime_1"), std::vector<double>(8, 0.0));
            fillColumn(*model, "DelayTime_1", values);
        }
        c.edit->setText(before);
    }
}
