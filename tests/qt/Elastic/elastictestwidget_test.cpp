/*
 * Exercises the elastic wave window from creating a model to picking on its images. The steps
 * build on each other: new_model makes the arrays, the velocity commands reshape them,
 * set_dominant_freq sets up the recording, time_step propagates, and reload_gather turns the
 * recording into a gather with f-v and f-k images. Dialogs are answered by steps queued in
 * ModalAnswers before the call that opens them, while the panel's fields are set directly. Button
 * visibility, plot contents and the model's arrays show how far the window has come, and refused
 * input must leave all of these results untouched.
 */
#include "qt/Elastic/elastictestwidget.h"

#include "data/Elastic/elastic2d.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/polygon.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_array2d.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/Graphics/plot_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"

#include <QDoubleSpinBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

using Fields = std::map<QString, QString>;

// The fields are captured by value because the step runs later, when the dialog opens, and by then
// the caller's temporary map is gone. The map is sorted, so labels are filled in alphabetical
// order and not in the order of the dialog's rows.
ModalAnswers::Step fill(const Fields& fields)
{
    return ModalAnswers::accept([fields](WidgetDialog* d) {
        for (const auto& [label, text] : fields) setLabeledText(d, label, text);
    });
}

// A model of 141 x 31 nodes: 100 m wide, 20 m deep, 10 m of buffer, 1 m nodes.
void smallModel(ElasticTestWidget& w, ModalAnswers& answers)
{
    // Two answers are queued, one for the model dialog and one for the message about the reset
    // shear velocity that follows it. Both must be in place before new_model is called, since that
    // call does not return until its dialogs are closed.
    answers.then(fill({{"Model width, excluding buffer (meters)", "100"},
                       {"Model height, excluding buffer (meters)", "20"},
                       {"Buffer width (meters)", "10"}}))
        .ok();
    testing::internal::CaptureStdout();
    w.new_model();
    testing::internal::GetCapturedStdout();
}

// The first index is the column x and the second the depth z, counted down from the top. Neither
// is range-checked here, so callers stay within nx and nz.
double at(ElasticTestWidget& w, const char* name, int x, int z) { return w.m_model->array(name)->m_data[x][z]; }

// What the window computed: the model's recording, its shear velocity and
// wave field, and the gather shown.
std::vector<double> computed(ElasticTestWidget& w)
{
    // Serves as a fingerprint to compare before and after a refused input. Exact equality of the
    // doubles is sound because an untouched array is summed in the same order and so gives the
    // identical sum.
    std::vector<double> v{w.m_model->f, w.m_model->si, static_cast<double>(w.m_model->u)};
    for (const char* name : {"e2d_vs", "e2d_tzz"}) {
        double sum = 0.0;
        for (int x = 0; x < w.m_model->nx; ++x)
            for (int z = 0; z < w.m_model->nz; ++z) sum += at(w, name, x, z);
        v.push_back(sum);
    }
    v.push_back(static_cast<double>(bases<PR_Array2D>(w.m_gatherPlot).size()));
    return v;
}

// Looks through all dialogs seen since the answers object was made, without regard to order or
// number, so a message from an earlier step still counts. Title and text must match exactly.
bool saw(const ModalAnswers& answers, const QString& title, const QString& text)
{
    for (const SeenModal& m : answers.m_seen)
        if (m.title == title && m.text == text) return true;
    return false;
}

}  // namespace

TEST(ElasticTestWidget, ANewModelWithTheDialogsDefaults)
{
    ElasticTestWidget w;
    ModalAnswers answers;
    // Accepts the dialog as it opens, and then the message about the reset velocity.
    answers.ok().ok();
    testing::internal::CaptureStdout();
    w.new_model();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(w.m_model);
    EXPECT_EQ(w.m_model->nx, 701);
    EXPECT_EQ(w.m_model->nz, 181);
    EXPECT_EQ(at(w, "e2d_vs", 300, 90), 500.0);
    // The P velocity is the shear velocity times the square root of 3: 500 * 1.73205 = 866.025.
    EXPECT_NEAR(at(w, "e2d_vp", 300, 90), 866.025, 1e-3);
    // The array holds the inverse of the density, here 1 / 2000.
    EXPECT_DOUBLE_EQ(at(w, "e2d_invrho", 0, 0), 0.0005);
    EXPECT_EQ(w.m_model->u, 10);  // a receiver every 10th node
    EXPECT_TRUE(saw(answers, "Reset velocity", "Reset shear velocity"));
    EXPECT_NE(out.find("ElasticTestWidget::new_model() reload_model_plots "), std::string::npos);
    EXPECT_EQ(w.m_attributeCombos[0]->currentText(), "e2d_vs");
    EXPECT_EQ(w.m_attributeCombos[1]->currentText(), "e2d_tzz");
    EXPECT_EQ(w.m_analysisAttribute->currentText(), "e2d_tzz");
    // Every array the model holds, in name order.
    EXPECT_EQ(w.m_analysisAttribute->count(), static_cast<int>(w.m_model->arrays().size()));
    EXPECT_EQ(w.m_analysisAttribute->itemText(0), "e2d_der1");
    // The window is never shown, so isVisible would be false for all its buttons. isVisibleTo
    // tells whether the button would appear if the window did.
    EXPECT_FALSE(w.m_btnPropagate->isVisibleTo(&w));
    EXPECT_EQ(bases<PR_Array2D>(w.m_modelPlots[0]).size(), 1u);
    grab(w, "elastictestwidget_new");
}

TEST(ElasticTestWidget, WithoutAModelTheStepsAskForOneAndTooLargeAModelIsRefused)
{
    ElasticTestWidget w;
    ModalAnswers answers;
    // One answer for each of the three steps that report. The fourth call must open nothing, which
    // the count of 3 confirms.
    answers.ok().ok().ok();
    w.time_step();
    w.reset_time();
    w.set_dominant_freq();
    w.set_velocity_layers();  // nothing: no dialog
    EXPECT_EQ(answers.m_seen.size(), 3u);
    EXPECT_TRUE(saw(answers, "Create model", "Create model first"));

    smallModel(w, answers);
    auto model = w.m_model;
    // Without the buffer this already asks for 100000 x 50000 nodes, 5 billion values in each
    // array.
    answers.then(fill({{"Model width, excluding buffer (meters)", "10000"},
                       {"Model height, excluding buffer (meters)", "5000"},
                       {"Node spacing (meters)", "0.1"}}))
        .ok();
    w.new_model();
    EXPECT_TRUE(saw(answers, "New model", "Model too large for this machine"));
    // The refusal must come before the old model is given up: the window still holds the same
    // object, not an equal copy.
    EXPECT_EQ(w.m_model, model);
}

TEST(ElasticTestWidget, LayersLinearAndPolygonShapeTheShearVelocity)
{
    ElasticTestWidget w;
    ModalAnswers answers;
    smallModel(w, answers);
    answers.ok().ok();  // layered velocities at their defaults, then the message
    w.set_velocity_layers();
    // Nodes 28 and 29 lie on either side of the default boundary between the first and second
    // layer, so a shift by one node would show.
    EXPECT_EQ(at(w, "e2d_vs", 50, 28), 500.0);
    EXPECT_EQ(at(w, "e2d_vs", 50, 29), 800.0);
    EXPECT_TRUE(saw(answers, "Reset options", "Reset propagation options"));

    answers.then(fill({{"Top velocity (m/s)", "400"}, {"Bottom velocity (m/s)", "1000"}})).ok();
    w.set_velocity_linear();
    EXPECT_DOUBLE_EQ(at(w, "e2d_vs", 0, 0), 400.0);
    EXPECT_DOUBLE_EQ(at(w, "e2d_vs", 140, 30), 1000.0);
    // The velocity grows linearly with depth over the 30 node intervals and does not depend on x:
    // 400 + 600 * 15 / 30 = 700.
    EXPECT_DOUBLE_EQ(at(w, "e2d_vs", 7, 15), 700.0);

    // A polygon drawn on the upper plot, about node (20, 10).
    w.m_polygonUIH->Points = {{15, -5}, {25, -5}, {25, -15}, {15, -15}};
    w.m_polygonUIH->Picking = false;
    testing::internal::CaptureStdout();
    w.handleUIH_PolyLine(w.m_polygonUIH.get());
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(w.m_polygon);
    EXPECT_EQ(w.m_polygon->m_points.size(), 4u);
    // The handler takes the corners over into m_polygon and empties the drawing tool, ready for
    // the next line.
    EXPECT_TRUE(w.m_polygonUIH->Points.empty());
    EXPECT_EQ(overlays<PR_Polygon>(w.m_modelPlots[0]).size(), 1u);
    const double vpBefore = at(w, "e2d_vp", 20, 10);
    answers
        .then([](QWidget* d) {
            // The velocity is asked for in a plain QInputDialog, which has no labelled row to
            // fill, so the value is set on the dialog itself before it is accepted.
            if (auto* input = qobject_cast<QInputDialog*>(d)) input->setDoubleValue(250.0);
            ModalAnswers::accept()(d);
        })
        .ok();
    w.set_velocity_polygon();
    EXPECT_EQ(at(w, "e2d_vs", 20, 10), 250.0);
    // Node (40, 10) lies outside the polygon and keeps its linear value, 400 + 200 = 600.
    EXPECT_EQ(at(w, "e2d_vs", 40, 10), 400.0 + 10 * 600.0 / 30.0);
    EXPECT_EQ(at(w, "e2d_vp", 20, 10), vpBefore);  // derived at the next reset only
}

TEST(ElasticTestWidget, PropagationAnalysisAndPicksOnTheFkImage)
{
    ElasticTestWidget w;
    ModalAnswers answers;
    smallModel(w, answers);
    answers.then(fill({{"Receiver station spacing (meters)", "2"},
                       {"Dominant frequency", "20"},
                       {"Total record time (sec)", "0.3"}}));
    w.set_dominant_freq();
    EXPECT_TRUE(w.m_btnPropagate->isVisibleTo(&w));
    // The analysis has nothing to work on until a propagation has run, so its button stays hidden
    // until then.
    EXPECT_FALSE(w.m_btnAnalysis->isVisibleTo(&w));

    w.m_lePropagationTime->setText("4");
    testing::internal::CaptureStdout();
    w.time_step();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ElasticTestWidget::time_step(), millisec = "), std::string::npos);
    EXPECT_TRUE(w.m_btnAnalysis->isVisibleTo(&w));

    // 350 ms runs past the record time of 0.3 s, so the gather covers the whole time range
    // analysed below.
    w.m_lePropagationTime->setText("350");
    testing::internal::CaptureStdout();
    w.time_step();
    w.m_leMinOffset->setText("0");
    w.m_leMaxOffset->setText("90");
    w.m_leStationSpacing->setText("3.4");
    w.m_leMinTime->setText("0");
    w.m_leMaxTime->setText("0.3");
    w.m_leMinVelocity->setText("100");
    w.m_leMaxVelocity->setText("1000");
    w.m_leMinFrequency->setText("5");
    w.m_leMaxFrequency->setText("40");
    w.reload_gather();
    // The capture spans both calls, so the text holds the output of the propagation as well as
    // that of the analysis.
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ElasticTestWidget::reload_gather() compute_fv_method_0 "), std::string::npos);
    EXPECT_EQ(w.m_leStationSpacing->text(), "3");  // whole nodes of 1 m
    EXPECT_EQ(bases<PR_Array2D>(w.m_gatherPlot).size(), 1u);
    ASSERT_TRUE(w.m_computer->image_fk);
    EXPECT_EQ(bases<PR_Array2D>(w.m_fvPlot).size(), 1u);
    EXPECT_EQ(bases<PR_Array2D>(w.m_fkPlot).size(), 1u);

    // A line over the middle frequencies picks only the rows it spans.
    const auto& c = *w.m_computer;
    // Row i of the f-k image stands for the frequency (i + AnalysisMinIndexF) * DeltaFreq, which
    // makes length1 - 1 the last row. If the image ran from 5 to 40, lo would be 15.5 and hi 26.
    const double f0 = c.AnalysisMinIndexF * c.DeltaFreq;
    const double fEnd = (c.image_fk->length1 - 1 + c.AnalysisMinIndexF) * c.DeltaFreq;
    const double lo = f0 + 0.3 * (fEnd - f0);
    const double hi = f0 + 0.6 * (fEnd - f0);
    // Halfway through the wavenumber range, so the line runs level across the middle of the image.
    const double k = c.k_min + 0.5 * c.k_count * c.k_step;
    w.m_fkLineUIH->Points = {{lo, k}, {hi, k}};
    w.m_fkLineUIH->Picking = false;
    w.handlePolyLine_Left_FK(w.m_fkLineUIH.get());
    EXPECT_TRUE(w.m_fkLineUIH->Points.empty());
    for (const EA_Pick& p : c.picks) {
        // The small margin absorbs rounding in lo and hi, which are computed from fractions of the
        // range.
        EXPECT_GE(p.frequency, lo - 1e-9);
        EXPECT_LE(p.frequency, hi + 1e-9);
    }
    // The line may yield no picks, and then no point overlay is expected.
    if (!c.picks.empty()) {
        EXPECT_EQ(bases<PR_Points>(w.m_fvPlot).size(), 1u);
        EXPECT_EQ(bases<PR_Points>(w.m_fkPlot).size(), 1u);
    }

    // A new analysis that cannot make its images shows none of the last
    // ones, nor their picks, and says why; the next good one shows its own.
    struct Rerun {
        const char *minVelocity, *maxVelocity, *minFrequency, *maxFrequency, *minOffset;
        std::string status;
    };
    const std::string none = "<font color=red>No f-v and f-k images: ";
    // The first three cases each spoil one range: a maximum velocity of 900 below the minimum of
    // 1000, frequencies from 30 down to 10, and a minimum offset of 95 beyond the maximum of 90.
    // The last restores good values, which must clear the red status text and bring both images
    // back.
    for (const Rerun& r : {Rerun{"1000", "900", "5", "40", "0", none + "the maximum phase velocity is not above the "
                                                                        "minimum</font>"},
                           Rerun{"100", "1000", "30", "10", "0",
                                 none + "no frequency between the minimum and the maximum frequency</font>"},
                           Rerun{"100", "1000", "5", "40", "95", none + "no traces in the offset and time range</font>"},
                           Rerun{"100", "1000", "5", "40", "0", ""}}) {
        SCOPED_TRACE(r.status);
        w.m_leMinVelocity->setText(r.minVelocity);
        w.m_leMaxVelocity->setText(r.maxVelocity);
        w.m_leMinFrequency->setText(r.minFrequency);
        w.m_leMaxFrequency->setText(r.maxFrequency);
        w.m_leMinOffset->setText(r.minOffset);
        testing::internal::CaptureStdout();
        w.reload_gather();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(w.m_analysisStatus->text().toStdString(), r.status);
        const size_t images = r.status.empty() ? 1u : 0u;
        EXPECT_EQ(bases<PR_Array2D>(w.m_fvPlot).size(), images);
        EXPECT_EQ(bases<PR_Array2D>(w.m_fkPlot).size(), images);
        if (images == 0) EXPECT_TRUE(bases<PR_Points>(w.m_fvPlot).empty() && w.m_computer->picks.empty());
    }
    grab(w, "elastictestwidget_analysis");

    // A change of recording options hides the analysis until the next
    // propagation; "Update" then redraws the model only.
    answers.ok();
    w.set_dominant_freq();
    w.update();
    EXPECT_TRUE(bases<PR_Array2D>(w.m_gatherPlot).empty());
}

// A number typed into a dialog or a panel field that does not read or lies
// outside its range is refused under its label with what was typed kept,
// and nothing is computed: the model, its wave field and the analysis shown
// stay as they were.
TEST(ElasticTestWidget, TypedNumbersAreRefusedOnTheirFieldAndNothingIsComputed)
{
    ElasticTestWidget w;
    {
        // The answers live only in this block, since the dialogs further down are handled by
        // pressOkWith.
        ModalAnswers answers;
        smallModel(w, answers);
        answers.then(fill({{"Receiver station spacing (meters)", "2"},
                           {"Dominant frequency", "20"},
                           {"Total record time (sec)", "0.3"}}));
        w.set_dominant_freq();
    }
    w.m_lePropagationTime->setText("100");
    for (auto [edit, text] : {std::pair{w.m_leMinOffset, "0"}, std::pair{w.m_leMaxOffset, "90"},
                              std::pair{w.m_leMinTime, "0"}, std::pair{w.m_leMaxTime, "0.1"}})
        edit->setText(text);
    testing::internal::CaptureStdout();
    w.time_step();
    w.reload_gather();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(w.m_btnAnalysis->isVisibleTo(&w));
    const auto model = w.m_model;
    // The baseline is taken after a propagation and an analysis, so that a recomputation or a
    // cleared plot would show up against it.
    const std::vector<double> before = computed(w);
    const auto image = w.m_computer->image_fv;

    struct Dialog {
        void (ElasticTestWidget::*open)();
        const char* label;  // the row's label in the dialog
        const char* text;
        // The title of the refusal, which can say more than the row's label: "Layer 2" is refused
        // as "Layer 2, Thickness (m)".
        const char* field;
    };
    for (const Dialog& c : {Dialog{&ElasticTestWidget::new_model, "Model width, excluding buffer (meters)", "abc",
                                   "Model width, excluding buffer (meters)"},
                            Dialog{&ElasticTestWidget::new_model, "Node spacing (meters)", "20", "Node spacing (meters)"},
                            Dialog{&ElasticTestWidget::set_velocity_layers, "Layer 2", "0", "Layer 2, Thickness (m)"},
                            Dialog{&ElasticTestWidget::set_velocity_linear, "Bottom velocity (m/s)", "",
                                   "Bottom velocity (m/s)"},
                            Dialog{&ElasticTestWidget::set_dominant_freq, "Dominant frequency", "99",
                                   "Dominant frequency"}}) {
        SCOPED_TRACE(c.field);
        ScriptedAskScope scope;
        // The parentheses around w.*c.open are required, because a call binds more tightly than
        // the member pointer operator.
        const OkOutcome outcome = pressOkWith([&] { (w.*c.open)(); }, {{c.label, c.text}});
        EXPECT_FALSE(outcome.closed);
        EXPECT_EQ(outcome.texts.at(c.label), c.text);
        // Exactly one message: the refusal names the first bad field and the command stops there.
        ASSERT_EQ(scope.ask->said.size(), 1u);
        EXPECT_EQ(scope.ask->said[0].title, c.field);
        EXPECT_EQ(w.m_model, model);
        EXPECT_EQ(computed(w), before);
        EXPECT_EQ(w.m_computer->image_fv, image);
    }

    // Like Dialog, but for fields on the panel itself: the text goes straight into the line edit
    // and the command is called without any dialog to keep open.
    struct Field {
        QLineEdit* ElasticTestWidget::*edit;
        void (ElasticTestWidget::*press)();
        const char* text;
        const char* field;
    };
    for (const Field& c : {Field{&ElasticTestWidget::m_lePropagationTime, &ElasticTestWidget::time_step, "1",
                                 "Propagation time (ms)"},
                           Field{&ElasticTestWidget::m_lePropagationTime, &ElasticTestWidget::time_step, "abc",
                                 "Propagation time (ms)"},
                           Field{&ElasticTestWidget::m_leStationSpacing, &ElasticTestWidget::reload_gather, "abc",
                                 "Station spacing"},
                           Field{&ElasticTestWidget::m_leMaxFrequency, &ElasticTestWidget::reload_gather, "100",
                                 "Maximum frequency"},
                           Field{&ElasticTestWidget::m_leUpdateCount, &ElasticTestWidget::update, "abc", "Update count"},
                           // The analysis that follows an update.
                           Field{&ElasticTestWidget::m_leMinOffset, &ElasticTestWidget::update, "abc",
                                 "Minimum offset"}}) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        QLineEdit* edit = w.*c.edit;
        const QString kept = edit->text();
        edit->setText(c.text);
        ScriptedAskScope scope;
        testing::internal::CaptureStdout();
        (w.*c.press)();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(edit->text(), c.text);
        ASSERT_EQ(scope.ask->said.size(), 1u);
        EXPECT_EQ(scope.ask->said[0].title, c.field);
        EXPECT_EQ(computed(w), before);
        EXPECT_EQ(w.m_computer->image_fv, image);
        // The earlier text is put back, or the next case would be refused for this field instead
        // of its own.
        edit->setText(kept);
    }
}
