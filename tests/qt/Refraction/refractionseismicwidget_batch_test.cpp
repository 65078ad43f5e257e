/*
 * Checks how the seismic window turns its panels and stream into a batch job, for a local, an MPI
 * and a Slurm launch. Each test builds a synthetic line merge, opens a picker on it and calls a
 * launch function while a DialogScript answers the dialogs. Local launches are read from the
 * LaunchRecorder, cluster launches from the parameter file at mpiPath, and messages to the user
 * from a ScriptedAskScope. The last test uses no recorder: the real program runs the job, and the
 * picks it stores are compared with those of the window's own stream.
 */
#include "qt/Refraction/refractionseismicwidget.h"

#include "data/ProgramLogic/ipc_receiver.h"
#include "data/Shared/buffer.h"
#include "data/Shared/polygon.h"
#include "data/Shared/velmora.h"
#include "qt/Job/slurmjobprepwidget.h"
#include "qt/Shared/tools_qt.h"
#include "tests/data/ProgramLogic/ipc_testsupport.h"
#include "tests/qt/MergeManager/pickmerge_testing.h"
#include "tests/qt/Refraction/refractionseismicwidget_testing.h"
#include "tests/qt/Shared/launch_recorder_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/setup_saves.h"

#include <QCheckBox>
#include <QLabel>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// A stream item that keeps its GPU flag through a reset, as a network
// gather filter does.
class GpuItem : public StreamItem {
public:
    GpuItem(const std::shared_ptr<StreamSharedData>& shared, const std::shared_ptr<DataStore>& options)
        : StreamItem(shared, options, "Test_Gpu", "Test", "GPU item")
    {
        m_usesGpu = true;
    }
    // The constructor sets the GPU flag again for the clone, which shares the options object with
    // this item.
    std::shared_ptr<StreamItem> clone() override { return std::make_shared<GpuItem>(m_shared, m_options); }
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override { return gather; }
    void reset() override { m_usesGpu = true; }
};

// An editor of any engine item, made by the engine's factory.
class FactoryEditor : public StreamItem_UI {
public:
    FactoryEditor(const std::shared_ptr<StreamSharedData>& shared, const std::string& className,
                  const std::shared_ptr<DataStore>& options)
        : StreamItem_UI(shared, options), m_name(className)
    {
        m_item = StreamItemSequence::makeItem(className, shared, options);
    }
    std::shared_ptr<StreamItem_UI> create(const std::shared_ptr<DataStore>& options) override
    {
        return std::make_shared<FactoryEditor>(m_sharedData, m_name, options);
    }
    // The item keeps the options it was made with. There is no widget, so these functions have
    // nothing to carry over in either direction.
    void refreshFromGather() override {}
    void applyToItem() override {}
    QWidget* editorWidget() override { return nullptr; }
    std::string className() const override { return m_name + "_UI"; }
    std::string m_name;
};

// The default argument is evaluated anew on each call, so items added without options do not share
// one record.
void addItem(RefractionSeismicWidget& picker, const std::string& className,
             std::shared_ptr<DataStore> options = std::make_shared<DataStore>())
{
    auto editor = std::make_shared<FactoryEditor>(picker.m_streamEditor->m_sharedData, className, options);
    // A failed assertion leaves only this helper, not the test that called it; the failure is
    // recorded and the sequence stays without the item.
    ASSERT_TRUE(editor->m_item) << className;
    picker.m_streamEditor->m_sequence->append(editor);
}

// MPI and Slurm launches write this same file, so it is removed before a launch whose record is to
// be read, to keep an earlier job from being taken for the new one.
std::string mpiPath() { return VelmoraAppData::instance().velmoraPath().text() + "/dovrik_mpi.data"; }

// The labels of the dialog's grid, top to bottom, and its red note.
std::vector<std::string> labels(WidgetDialog* d)
{
    // The search covers the whole widget tree, so labels in nested panels are found as well. Texts
    // come back with their markup, and the red note has to be compared in that form.
    std::vector<std::string> texts;
    for (QLabel* l : d->findChildren<QLabel*>()) texts.push_back(l->text().toStdString());
    return texts;
}

bool has(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

void setPolygon(Program_Merge& merge, int points)
{
    auto polygon = std::make_shared<Polygon>();
    // The corners of a rectangle from 900 to 2000 in x and from 4000 to 6000 in y. The caller gets
    // the first few of them and may ask for at most 4: 2 points make a line, which the dialog
    // reports as not defined, while 3 already make a valid polygon.
    const double xs[] = {900, 2000, 2000, 900};
    const double ys[] = {4000, 4000, 6000, 6000};
    for (int i = 0; i < points; ++i) polygon->addPoint(xs[i], ys[i]);
    VELMORA_SETUP(merge.polygon_set(polygon));
}

}  // namespace

// One window goes through a series of launches, and each step starts from the panel texts the
// previous one left. Moving or removing a step changes what the later ones see.
TEST(RefractionSeismicWidgetBatch, LocalLaunchWritesTheJobRecordAndStartsTheProgram)
{
    SyntheticLine line;
    line.stations = 6;
    line.shots = 2;
    LineMerge m("BatchLocal", line);
    ASSERT_TRUE(m.built);
    auto picker = makePicker(m.merge, "Shot");
    addCounter(*picker);
    setPolygon(*m.merge, 2);
    // Unreadable panel texts the job does not check here give the readers'
    // defaults in the record; the panels keep what was typed.
    picker->m_groupWidget->m_countEdit->setText("x");
    picker->m_dafWidget->m_leLmoVelocity->setText("abc");
    picker->m_dafWidget->m_leMaxDistance->setText("");

    LaunchRecorder recorder;
    {
        DialogScript script;
        std::vector<std::string> seen;
        // The labels are copied while the dialog is open, because the checks run after launchBatch
        // has returned.
        script.then([&seen](WidgetDialog* d) { seen = labels(d); });
        picker->launchBatch();
        EXPECT_EQ(script.titles(), std::vector<std::string>{"Run batch job"});
        EXPECT_TRUE(has(seen, "Thread count"));
        EXPECT_TRUE(has(seen, "Polygon not defined"));
        EXPECT_FALSE(has(seen, "Shot polygon limits"));
    }
    // Taking the launches empties the recorder, so each later size check counts only what was
    // started since the previous one.
    std::vector<Launch> launches = recorder.take();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].arguments, std::vector<std::string>{"SingleCPU"});
    ASSERT_TRUE(launches[0].record);
    DataStore& r = *launches[0].record;
    // Three values come from texts that do not read: the count "x" gives 100, the velocity "abc"
    // gives 2000.000000 and the empty distance gives 100.000000. The polygon choice is 0, as the
    // two-point polygon offered no limits to choose from.
    const std::map<std::string, std::string> expected = {
        {"ClassName", "ExecuteFlow_Shot"}, {"ThreadCount", "8"}, {"leDec", "1"}, {"cmb_poly", "0"},
        {"Plane", "Shot"}, {"Merge_Name", "BatchLocal"}, {"VelmoraPath", m.root}, {"use_gpu", "0"},
        {"GatherGrouping_Count", "100"}, {"GatherGrouping_Method", "1"}, {"GatherGrouping_Table", "Station"},
        {"GatherGrouping_Column", "LineNumber"}, {"get_on", "0"}, {"get_num_primary", "5"},
        {"get_num_secondary", "5"}, {"get_moveout", "0"}, {"get_lmo", "2000.000000"},
        {"get_max_dist", "100.000000"}, {"get_minoff", "0.000000"}, {"get_maxoff", "20000.000000"},
        {"get_rms", "0"}, {"get_elev_residuals", "0"}, {"get_elev_vel", "3000.000000"}};
    for (const auto& [key, value] : expected) EXPECT_EQ(r.value_get(key, "<none>"), value) << key;
    EXPECT_TRUE(r.value_exists("User"));
    // These two keys belong to the cluster records; a local job is named by its ClassName instead.
    EXPECT_FALSE(r.value_exists("ProcessMPI"));
    EXPECT_FALSE(r.value_exists("JobCreationDate"));
    EXPECT_EQ(picker->m_groupWidget->m_countEdit->text(), "x");
    EXPECT_EQ(picker->m_dafWidget->m_leLmoVelocity->text(), "abc");
    // The stream as the editor writes it.
    std::shared_ptr<Buffer> stream = r.buffer_get("Stream");
    ASSERT_TRUE(stream);
    std::shared_ptr<Buffer> own = picker->m_streamEditor->m_sequence->serialize_STL();
    // Only the bytes up to the write position are the stream, and a buffer may be longer than
    // that. The comparison is therefore limited to this part, and the length is checked before
    // those bytes are read.
    ASSERT_GE(stream->length(), own->position());
    EXPECT_EQ(stream->getInt32At(0), StreamItemSequence::kMagic);
    EXPECT_EQ(std::vector<uint8_t>(stream->data(), stream->data() + own->position()),
              std::vector<uint8_t>(own->data(), own->data() + own->position()));

    // A valid polygon offers the limits; a count of 3 becomes 5; thread
    // and decimation texts the job could not use are refused on their
    // field with the dialog kept, and taken as typed once they pass.
    setPolygon(*m.merge, 3);
    // Grouping is not by trace count yet, so a count below the range is raised to 5 in the record
    // without a message. The same text is refused once the method is changed further down.
    picker->m_groupWidget->m_countEdit->setText("3");
    {
        DialogScript script;
        script.then([](WidgetDialog* d) {
            auto* combo = d->findChild<ComboStringList*>();
            ASSERT_NE(combo, nullptr);
            EXPECT_EQ(combo->count(), 3);
            EXPECT_EQ(combo->itemText(2), "Require outside polygon");
            combo->setCurrentIndex(2);
            const auto edits = d->findChildren<QLineEdit*>();
            // The code below takes the first field for the thread count and the second for the
            // decimation, so a further text field in the dialog has to be allowed for here.
            ASSERT_EQ(edits.size(), 2);
            for (const auto& [threads, decimation, field] :
                 std::vector<std::tuple<const char*, const char*, const char*>>{
                     {"99", "2", "Thread count"}, {"0", "2", "Thread count"}, {"16", "abc", "Decimation"},
                     {"16", "101", "Decimation"}}) {
                // A new scope for each row starts the message list empty, so the one message
                // counted belongs to this row's texts.
                ScriptedAskScope scope;
                edits[0]->setText(threads);
                edits[1]->setText(decimation);
                // Accepting by hand lets one open dialog go through all four refusals; the next
                // row is typed into the same fields.
                d->handleAccept();
                EXPECT_FALSE(d->m_accepted) << threads << " " << decimation;
                ASSERT_EQ(scope.ask->said.size(), 1u);
                EXPECT_EQ(scope.ask->said[0].title, field);
                EXPECT_EQ(edits[1]->text(), decimation);
            }
            // These texts pass when the script accepts the dialog after this step, and they appear
            // unchanged in the job record.
            edits[0]->setText("16");
            edits[1]->setText("2");
        });
        picker->launchBatch();
    }
    launches = recorder.take();
    ASSERT_EQ(launches.size(), 1u);
    ASSERT_TRUE(launches[0].record);
    EXPECT_EQ(launches[0].record->value_get("cmb_poly", ""), "2");
    EXPECT_EQ(launches[0].record->value_get("ThreadCount", ""), "16");
    EXPECT_EQ(launches[0].record->value_get("leDec", ""), "2");
    EXPECT_EQ(launches[0].record->value_get("GatherGrouping_Count", ""), "5");

    // Cancel starts nothing and writes nothing.
    {
        DialogScript script;
        // Only the first dialog has a scripted answer. Those of the MPI and Slurm launches are the
        // two unexpected ones, and they must not lead to a job or a parameter file either.
        script.then(nullptr, false);
        picker->launchBatch();
        picker->launchBatch_MPI();
        picker->launchBatch_Slurm();
        EXPECT_EQ(script.titles().size(), 3u);
        EXPECT_EQ(script.unexpected(), 2);
    }
    EXPECT_TRUE(recorder.none());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(mpiPath())));

    // Grouping by trace count, the job takes the count as typed: one that
    // does not read or lies outside 5 .. 10000 is refused on its field
    // before the dialog opens, and nothing starts.
    testing::internal::CaptureStdout();
    picker->m_groupWidget->m_methodCombo->setCurrentIndex(GatherGroupingWidget::TraceCount);
    testing::internal::GetCapturedStdout();
    {
        ScriptedAskScope scope;
        DialogScript script;
        // The three texts stand for one that is no number, one below 5 and one above 10000. Each
        // has to stay in the field after the refusal so that the user can correct it.
        for (const QString typed : {"x", "3", "20000"}) {
            picker->m_groupWidget->m_countEdit->setText(typed);
            picker->launchBatch();
            EXPECT_EQ(picker->m_groupWidget->m_countEdit->text(), typed);
        }
        EXPECT_TRUE(script.titles().empty());
        ASSERT_EQ(scope.ask->said.size(), 3u);
        for (const Said& said : scope.ask->said) EXPECT_EQ(said.title, "Count (used if \"trace count\")");
    }
    EXPECT_TRUE(recorder.none());
    // A count of 7 lies inside the range and reaches the record as typed, now with grouping method
    // 2 in place of 1.
    picker->m_groupWidget->m_countEdit->setText("7");
    {
        DialogScript script;
        script.then(nullptr);
        picker->launchBatch();
    }
    launches = recorder.take();
    ASSERT_EQ(launches.size(), 1u);
    ASSERT_TRUE(launches[0].record);
    EXPECT_EQ(launches[0].record->value_get("GatherGrouping_Method", ""), "2");
    EXPECT_EQ(launches[0].record->value_get("GatherGrouping_Count", ""), "7");

    // Group forming switched on: its numbers are the job's too, refused on
    // their field before the dialog opens.
    picker->m_dafWidget->m_chkOn->setChecked(true);
    picker->m_dafWidget->m_leMaxDistance->setText("abc");
    {
        ScriptedAskScope scope;
        DialogScript script;
        picker->launchBatch();
        EXPECT_TRUE(script.titles().empty());
        ASSERT_EQ(scope.ask->said.size(), 1u);
        EXPECT_EQ(picker->m_dafWidget->m_leMaxDistance->text(), "abc");
    }
    EXPECT_TRUE(recorder.none());
}

TEST(RefractionSeismicWidgetBatch, ClusterLaunchesWriteTheMpiRecordAndOpenTheSlurmPanel)
{
    SyntheticLine line;
    line.stations = 6;
    line.shots = 2;
    LineMerge m("BatchMpi", line);
    ASSERT_TRUE(m.built);
    // In a station window the record's Plane is the window's kind, while the polygon row of the
    // dialog is named after the merge's gather order.
    auto picker = makePicker(m.merge, "Station");
    setPolygon(*m.merge, 4);
    // The creation date has to be a capitalised word, then groups of two, four, two, two and two
    // digits, all joined by underscores. The anchors refuse any text before or after it.
    const QRegularExpression date("^[A-Z][a-z]+_\\d\\d_\\d{4}_\\d\\d_\\d\\d_\\d\\d$");
    LaunchRecorder recorder;
    ScriptedAskScope ask;
    QFile::remove(QString::fromStdString(mpiPath()));

    // MPI: the merge's order names the polygon row in a station window.
    {
        DialogScript script;
        std::vector<std::string> seen;
        script.then([&seen](WidgetDialog* d) { seen = labels(d); });
        picker->launchBatch_MPI();
        EXPECT_TRUE(has(seen, "Thread count per worker node"));
        EXPECT_TRUE(has(seen, m.merge->gather_order() + " polygon limits"));
    }
    // An MPI launch starts no program, so the recorder has nothing to give and the job is read
    // back from its file.
    auto r = VelmoraFileSystem::instance().dataStore_read(VelmoraAppData::root_path_of(mpiPath()));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value_get("ProcessMPI", ""), "ProcessMPI_Flow");
    EXPECT_EQ(r->value_get("ThreadCount", ""), "4");
    EXPECT_EQ(r->value_get("Plane", ""), "Station");
    EXPECT_FALSE(r->value_exists("ClassName"));
    EXPECT_TRUE(date.match(QString::fromStdString(r->value_get("JobCreationDate", ""))).hasMatch())
        << r->value_get("JobCreationDate", "");
    EXPECT_TRUE(r->buffer_get("Stream"));
    EXPECT_TRUE(recorder.none());
    // This program starts no MPI worker: the user is told so, and where the
    // job lies.
    EXPECT_EQ(ask.ask->boxes(),
              std::vector<std::string>{"Job not started / This run is not available: this program does not start the "
                                       "MPI worker Dovrik_MPI; the batch job's parameters are in " +
                                       mpiPath() + "."});
    // The scope lasts for the whole test, so the MPI message has to go before the Slurm part can
    // expect no message at all.
    ask.ask->said.clear();

    // Slurm: no thread row, "ThreadCount" "1", then the panel for the job
    // name "<merge>_FLOW_"; Cancel there keeps the parameter file and copies
    // nothing.
    QFile::remove(QString::fromStdString(mpiPath()));
    {
        DialogScript script;
        std::string jobName, copied;
        script.then([](WidgetDialog* d) {
            // The Slurm dialog has neither thread row but keeps the decimation, so the thread
            // count in its record is not something the user could type.
            const std::vector<std::string> seen = labels(d);
            EXPECT_FALSE(has(seen, "Thread count"));
            EXPECT_FALSE(has(seen, "Thread count per worker node"));
            EXPECT_TRUE(has(seen, "Decimation"));
        });
        script.then(
            [&](WidgetDialog* d) {
                // The panel sits inside the second dialog. Its job name and parameter file path
                // are copied out here because the checks follow after the dialog has closed.
                auto* slurm = d->findChild<SlurmJobPrepWidget*>();
                ASSERT_NE(slurm, nullptr);
                jobName = slurm->m_le_job_name->text().toStdString();
                copied = slurm->m_parameterFile.text();
            },
            false);
        picker->launchBatch_Slurm();
        EXPECT_EQ(script.titles(), (std::vector<std::string>{"Run batch job", "Slurm options"}));
        EXPECT_EQ(jobName, "BatchMpi_FLOW_");
        // Only OK copies the job for the cluster.
        EXPECT_FALSE(QFile::exists(QString::fromStdString(copied))) << copied;
    }
    // The file was removed before this launch, so the thread count 1 comes from the Slurm job and
    // not from the MPI one, which wrote 4.
    r = VelmoraFileSystem::instance().dataStore_read(VelmoraAppData::root_path_of(mpiPath()));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value_get("ThreadCount", ""), "1");
    EXPECT_EQ(r->value_get("ProcessMPI", ""), "ProcessMPI_Flow");
    EXPECT_TRUE(recorder.none());
    EXPECT_TRUE(ask.ask->boxes().empty());

    // A parameter file that cannot be written is told, with why; Slurm then
    // opens no panel, which would copy an earlier job.
    {
        // The root is unwritable only within this block. Both batch dialogs are accepted, so the
        // launches get as far as saving the record and fail there.
        UnwritableRootScope unwritable;
        DialogScript script;
        script.then(nullptr).then(nullptr);
        testing::internal::CaptureStdout();
        picker->launchBatch_MPI();
        picker->launchBatch_Slurm();
        testing::internal::GetCapturedStdout();
        // No title "Slurm options" follows, which shows that the failed save ended the Slurm
        // launch before its panel.
        EXPECT_EQ(script.titles(), (std::vector<std::string>{"Run batch job", "Run batch job"}));
        const std::vector<std::string> boxes = ask.ask->boxes();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0], "Job not started / This run is not available: this program does not start the MPI "
                            "worker Dovrik_MPI; the batch job's parameters could not be written to " +
                                mpiPath() + ".");
        const std::string slurm = "Cluster job not written / The cluster job record could not be saved: cannot write " +
                                  mpiPath() + ": ";
        EXPECT_EQ(boxes[1].rfind(slurm, 0), 0u) << boxes[1];
        // The expected text ends just before the reason. Its wording is left open, and only the
        // presence of more than one further character is checked.
        EXPECT_GT(boxes[1].size(), slurm.size() + 1) << "the reason is given";
    }
    EXPECT_TRUE(recorder.none());
}

TEST(RefractionSeismicWidgetBatch, AGpuStreamGetsTheNoteAndOneThread)
{
    // Registered before the item is added, because FactoryEditor gets its item from this factory
    // by class name.
    StreamItemSequence::addFactoryEntry("Test_Gpu", [](const std::shared_ptr<StreamSharedData>& s,
                                                       const std::shared_ptr<DataStore>& o) -> std::shared_ptr<StreamItem> {
        return std::make_shared<GpuItem>(s, o);
    });
    SyntheticLine line;
    line.stations = 4;
    line.shots = 1;
    LineMerge m("BatchGpu", line);
    ASSERT_TRUE(m.built);
    auto picker = makePicker(m.merge, "Shot");
    addItem(*picker, "Test_Gpu");
    LaunchRecorder recorder;
    {
        DialogScript script;
        std::vector<std::string> seen;
        script.then([&seen](WidgetDialog* d) {
            seen = labels(d);
            saveGrab(*d, "batch_dialog_gpu.png");
        });
        picker->launchBatch();
        EXPECT_TRUE(has(seen, "<font color=red>Note, the batch process will use all available GPUs</font>"))
            << (seen.empty() ? "" : seen.front());
        // The note takes the place of the thread row, and the record then says 1 thread where a
        // local job without a GPU item had 8 by default.
        EXPECT_FALSE(has(seen, "Thread count"));
    }
    std::vector<Launch> launches = recorder.take();
    ASSERT_EQ(launches.size(), 1u);
    ASSERT_TRUE(launches[0].record);
    EXPECT_EQ(launches[0].record->value_get("ThreadCount", ""), "1");
    EXPECT_EQ(launches[0].record->value_get("use_gpu", ""), "1");
}

// End to end: the local launch runs the real program's flow over the merge,
// which then holds the picks the window's own stream makes on each gather.
TEST(RefractionSeismicWidgetBatch, LocalLaunchRunsTheFlowInTheProgram)
{
    // Ten stations and three shots give 30 traces, the number that the counts of keys, picks and
    // comparisons below must all reach.
    SyntheticLine line;
    line.stations = 10;
    line.shots = 3;
    line.shotStep = 3;
    line.spikeDelay = 20.0;
    LineMerge m("BatchE2E", line);
    ASSERT_TRUE(m.built);
    auto picker = makePicker(m.merge, "Shot");
    auto options = std::make_shared<DataStore>();
    // The picker writes to this trace header, so the window's picks and the batch job's picks are
    // both read from it.
    options->value_set("Pick", Hdr::Pick_Threshhold);
    options->value_set("Threshhold", "50");
    options->value_set("PickEvent", "Peak");
    addItem(*picker, "Stream_PickerTAP", options);
    show(*picker);

    // What the window's own stream picks, gather by gather.
    std::map<std::pair<int64_t, int64_t>, double> own;
    const std::vector<int64_t> shots = tableIDs(*m.merge->shot_table());
    ASSERT_EQ(shots.size(), 3u);
    for (int64_t id : shots) {
        // Entering an ID and calling handleNewID loads the gather the way the window does, so the
        // stream has run on it before the headers are read.
        picker->m_idEdit->setText(QString::number(id));
        testing::internal::CaptureStdout();
        picker->handleNewID();
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(picker->m_gather);
        ASSERT_TRUE(picker->m_gather->headerExists(Hdr::Trace, Hdr::Pick_Threshhold));
        for (int32_t i = 0; i < picker->m_gather->traceCount(); ++i)
            own[{idAt(*picker->m_gather, i, Hdr::ShotID), idAt(*picker->m_gather, i, Hdr::StationID)}] =
                picker->m_gather->getHeader(i, Hdr::Trace, Hdr::Pick_Threshhold);
    }
    // Thirty different keys show that no pair of shot and station occurred twice and overwrote an
    // earlier pick.
    ASSERT_EQ(own.size(), size_t(line.shots * line.stations));
    // Each trace must have a pick above zero, otherwise the comparison at the end could agree on
    // traces that neither side had picked.
    int picked = 0;
    for (const auto& entry : own) picked += entry.second > 0.0 ? 1 : 0;
    EXPECT_EQ(picked, line.shots * line.stations);

    std::string result;
    // Jobs of other test processes on this machine are heard too: only this
    // merge's job counts.
    const auto keepResult = [&result](const std::shared_ptr<DataStore>& job) {
        if (job && job->value_get(Hdr::Merge_Name, "") == "BatchE2E" && !job->value_get("Result", "").empty())
            result = job->value_get("Result", "");
    };
    // The result is accepted from either signal. Both are connected before the launch so that an
    // early message is not missed.
    QObject::connect(IPC_Receiver::instance(), &IPC_Receiver::ipc_jobupdate, picker.get(), keepResult);
    QObject::connect(IPC_Receiver::instance(), &IPC_Receiver::ipc_jobfinished, picker.get(), keepResult);
    // The real executable is set for this one launch and taken back right after it. As no
    // LaunchRecorder exists in this test, the job does start.
    Tools_Qt::launchProgram_set(QStringLiteral(VELMORA_EXECUTABLE));
    {
        DialogScript script;
        script.then(nullptr);
        picker->launchBatch();
    }
    Tools_Qt::launchProgram_set(QString());
    // The wait ends as soon as a result has arrived, after 120000 ms at the latest. Without a
    // result the test stops, since the merge might hold only some of the picks.
    ASSERT_TRUE(waitUntil([&] { return !result.empty(); }, 120000)) << "no result within two minutes";
    EXPECT_EQ(result, "Success");

    // The merge is opened anew, so the picks compared are those the job stored and not values held
    // by the window's own merge object.
    Program_Merge merge("BatchE2E", VelmoraAppData::data_root(m.root), false, -9999);
    ASSERT_TRUE(merge.valid());
    int compared = 0;
    for (int64_t id : shots) {
        auto g = std::make_shared<Gather>();
        std::vector<std::string> names;
        merge.gather(g, id, Hdr::Shot, true, names, true);
        ASSERT_TRUE(g->headerExists(Hdr::Trace, Hdr::Pick_Threshhold));
        for (int32_t i = 0; i < g->traceCount(); ++i) {
            const auto key = std::make_pair(idAt(*g, i, Hdr::ShotID), idAt(*g, i, Hdr::StationID));
            // Checked before own[key] is used, because the map's index operator would insert a
            // zero for a missing key and the comparison would run against that.
            ASSERT_TRUE(own.count(key));
            EXPECT_NEAR(g->getHeader(i, Hdr::Trace, Hdr::Pick_Threshhold), own[key], 1e-3)
                << key.first << " " << key.second;
            ++compared;
        }
    }
    // Without this count, gathers that came back empty would skip the inner loop and the test
    // would pass with nothing compared.
    EXPECT_EQ(compared, line.shots * line.stations);
}
