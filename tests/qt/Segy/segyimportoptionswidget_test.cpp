/*
 * Checks the import's options page: which merge names and numbers Next refuses, which keys it
 * writes when it accepts, and how the sampling fields follow the first listed file. The tests type
 * into the page's widgets and call validated(), which returns acceptance and the messages as
 * "title / text". The file list reaches the page through the record's "Files" key, which affects
 * both the longest allowed name and, after initializePage(), the sampling. A refused page has to
 * leave the record without its option keys.
 */
#include "qt/Segy/segyimportoptionswidget.h"

#include "data/Seismic/segydictionary.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/filelists.h"
#include "qt/Shared/fileselectorwidget.h"

#include "tests/data/Seismic/segy_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tarnwick;
using Tarnwick::Test::ModalAnswers;
using Tarnwick::Test::validated;

// Page 2: names that cannot be a merge folder are refused; Next writes every
// option, the defaults included.
TEST(SegyImportOptionsWidget, MergeNameAndDefaults)
{
    auto record = std::make_shared<DataStore>();
    SegyImportOptionsWidget page(record);
    const QString prefix = "Cannot go to next page / Must enter a valid Merge name: ";
    // Each entry pairs a name with the reason alone, as the title and lead-in are the same for all
    // of them. The names are tried in turn on one page, so a refusal must not disturb the next
    // attempt.
    const std::vector<std::pair<std::string, QString>> refused = {
        {"", "Names may not be empty"},
        {".", "Names may not start with a dot"},
        {"..", "Names may not start with a dot"},
        {".building_4000000_1", "Names may not start with a dot"},
        {"a/b", "Names may not contain / \\ : or control characters"},
        {"a\\b", "Names may not contain / \\ : or control characters"},
        {"a:b", "Names may not contain / \\ : or control characters"},
        {" ", "Names may not start or end with a blank"},
        {"Line 1 ", "Names may not start or end with a blank"},
        // The dataset's prefix and version are added to the name.
        {std::string(195, 'n'), "Names may be at most 180 bytes long (this one has 195)"},
    };
    for (const auto& [name, why] : refused) {
        SCOPED_TRACE(name);
        page.m_leMergeName->setText(QString::fromStdString(name));
        const auto result = validated(page);
        EXPECT_FALSE(result.first);
        EXPECT_EQ(result.second, std::vector<QString>{prefix + why});
    }
    // After all these refusals an unrelated option is still missing from the record: a bad name
    // stops the writing of the other options too.
    EXPECT_FALSE(record->value_exists("leMaxTime"));
    // With several files each may get a dataset and a merge "<name>_file_<n>".
    record->stringList_set("Files", {"/data/a.sgy", "/data/b.sgy"});
    // With two files the suffix "_file_2" takes 7 bytes, and 180 - 7 leaves 173. A name of 174 is
    // therefore one byte too long, although it would pass without the suffix.
    page.m_leMergeName->setText(QString(174, 'n'));
    EXPECT_EQ(validated(page).second,
              std::vector<QString>{prefix + "Names may be at most 173 bytes long (this one has 174)"});
    record->stringList_set("Files", {});
    // Exactly 180 bytes is the limit itself and has to pass once no list of several files asks for
    // a suffix.
    page.m_leMergeName->setText(QString(180, 'n'));
    EXPECT_TRUE(validated(page).first);

    page.m_leMergeName->setText("Line 7");
    EXPECT_TRUE(validated(page).first);
    // Values are stored as text. The two combo boxes differ: the decimation is kept as its index
    // ("0"), the units as the visible text ("Meters"). The fallback "?" makes a key that was not
    // written fail.
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"leMergeName", "Line 7"},
             {"leMaxOffset", "50000"},
             {"leMaxTime", "3200"},
             {"leDigi", "4"},
             {"leDelay", "0"},
             {"comboDecimate", "0"},
             {"leDecimate", "5"},
             {"leSize", "50"},
             {"cmbUnits", "Meters"},
             {"chkSensor", "0"},
             {"leMinSensor", "6"},
             {"leMaxSensor", "6"},
             {"chkBoundingRectangle", "0"},
             {"leBoundingRectangleMinX", "792000"},
             {"leBoundingRectangleMaxX", "806000"},
             {"leBoundingRectangleMinY", "945000"},
             {"leBoundingRectangleMaxY", "970000"}})
        EXPECT_EQ(record->value_get(key, "?"), value) << key;
    // Accepting again overwrites the earlier values: index 2 is stored as "2", while index 0 of
    // the units is stored as "Feet".
    page.m_comboDecimate->setCurrentIndex(2);
    page.m_cmbUnits->setCurrentIndex(0);
    EXPECT_TRUE(validated(page).first);
    EXPECT_EQ(record->value_get("comboDecimate", "?"), "2");
    EXPECT_EQ(record->value_get("cmbUnits", "?"), "Feet");
}

// Page 2: a number the import would replace by its default or a bound is
// refused on its field, keeps what was typed and writes nothing; the
// decimation, the sensor limits and the rectangle only while they are used.
TEST(SegyImportOptionsWidget, RefusesNumbersTheImportCannotTake)
{
    struct Case {
        QString field, typed, said;
        // A pointer to member lets a row name its check box before a page exists; the loop applies
        // it to that row's page.
        QCheckBox* SegyImportOptionsWidget::*uses;  // null: always used
    };
    // Input that is not of the asked kind is quoted and said not to fit: "2.5" and "1e9" are
    // numbers but not accepted as whole ones. A value of the right kind outside the range, such as
    // 100 where 200 is the least, gets the range alone.
    const std::vector<Case> cases = {
        {"Maximum offset (ft/m)", "abc", "\"Maximum offset (ft/m)\": \"abc\" does not fit: it takes a number from 0 to 2000000.", nullptr},
        {"Maximum time (ms)", "100", "\"Maximum time (ms)\" takes a whole number from 200 to 20000.", nullptr},
        {"Sample interval (ms)", "2.5", "\"Sample interval (ms)\": \"2.5\" does not fit: it takes a whole number from 2 to 8.", nullptr},
        {"System recording delay (ms)", "", "\"System recording delay (ms)\" is empty: it takes a whole number from 0 to 2000.",
         nullptr},
        {"Default bin size", "2000", "\"Default bin size\" takes a number from 1 to 1000.", nullptr},
        {"Minimum sensor value", "x", "\"Minimum sensor value\": \"x\" does not fit: it takes a whole number from 0 to 20000.",
         &SegyImportOptionsWidget::m_chkSensor},
        {"Bounding rectangle - maximum northing", "1e9",
         "\"Bounding rectangle - maximum northing\": \"1e9\" does not fit: it takes a whole number from -10000000 to "
         "20000000.",
         &SegyImportOptionsWidget::m_chkBoundingRectangle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field.toStdString());
        auto record = std::make_shared<DataStore>();
        SegyImportOptionsWidget page(record);
        // A valid name leaves the typed number as the sole cause for a refusal.
        page.m_leMergeName->setText("Line 7");
        auto* edit = Tarnwick::Test::labeledControl<QLineEdit>(&page, c.field);
        ASSERT_TRUE(edit);
        edit->setText(c.typed);
        // An optional field is tried first with its box clear: the bad text is in place and Next
        // must accept. That fills the record, so the page gets an empty one before the box is
        // ticked; otherwise the check for no keys at the end would find those of the accepted
        // pass.
        if (c.uses) {
            EXPECT_TRUE(validated(page).first);  // not used, not asked
            EXPECT_EQ(record->value_get("chkSensor", "?"), "0");
            record = std::make_shared<DataStore>();
            page.m_record = record;
            (page.*c.uses)->setChecked(true);
        }
        const auto refused = validated(page);
        EXPECT_FALSE(refused.first);
        EXPECT_EQ(refused.second, std::vector<QString>{c.field + " / " + c.said});
        EXPECT_EQ(edit->text(), c.typed);
        EXPECT_TRUE(record->value_keys().empty());
    }
    // The decimation is asked only with a decimation chosen.
    auto record = std::make_shared<DataStore>();
    SegyImportOptionsWidget page(record);
    page.m_leMergeName->setText("Line 7");
    // 0 lies outside 1 to 1000 but passes while the combo box stands at its initial "0" entry;
    // choosing index 1 makes the same text count.
    page.m_leDecimate->setText("0");
    EXPECT_TRUE(validated(page).first);
    page.m_comboDecimate->setCurrentIndex(1);
    EXPECT_EQ(validated(page).second,
              std::vector<QString>{"Decimation (if used) / \"Decimation (if used)\" takes a whole number from 1 to 1000."});
}

// Page 2 after page 1 scanned a 2 ms, 501-sample file: the sampling starts
// as the file's, so that accepting the page keeps it; a typed coarser
// interval or shorter time is said to resample or cut. Without a readable
// first file the written defaults stay. A merge that exists already in the
// chosen data root is refused on the page.
TEST(SegyImportOptionsWidget, SamplingFromTheScannedFileAndAnExistingMerge)
{
    QTemporaryDir dir;
    // Two traces of 501 samples at 2 ms give a maximum time of 501 x 2 = 1002 ms: the sample count
    // times the interval, not the 1000 ms at which the last sample lies.
    const std::string file = Tarnwick::Test::savedAt(
        dir.filePath("line.sgy").toStdString(),
        Tarnwick::Test::segyBytes({Tarnwick::Test::prestackTrace(1, 10), Tarnwick::Test::prestackTrace(1, 11)}, 501));
    auto record = std::make_shared<DataStore>();
    SegyImportOptionsWidget page(record);
    struct Case {
        std::vector<std::string> files;
        const char* typedInterval;  // nullptr: as initialised
        const char* interval;
        const char* maxTime;
        const char* note;
    };
    // The cases run in order on one page. The second types 4 ms over the file's 2 ms. The third
    // names a file that does not exist; its 4 ms equals what was typed before, so it is the 3200
    // that shows the defaults coming back in place of 1002.
    const Case cases[] = {
        {{file}, nullptr, "2", "1002", ""},
        {{file}, "4", "4", "1002", "The import resamples from 2 ms to 4 ms"},
        {{dir.filePath("none.sgy").toStdString()}, nullptr, "4", "3200", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files.front() + (c.typedInterval ? " typed" : ""));
        record->stringList_set("Files", c.files);
        page.initializePage();
        if (c.typedInterval) page.m_leDigi->setText(c.typedInterval);
        EXPECT_EQ(page.m_leDigi->text(), c.interval);
        EXPECT_EQ(page.m_leMaxTime->text(), c.maxTime);
        EXPECT_EQ(page.resampleNote(), c.note);
        // The note is a C string, so a first character of 0 means that it is empty.
        EXPECT_EQ(page.m_resampleNote->text().isEmpty(), *c.note == 0) << "the note is shown exactly when it says something";
    }
    // The same first file again: the typed values stay.
    record->stringList_set("Files", {file});
    page.initializePage();
    page.m_leMaxTime->setText("800");
    page.initializePage();
    EXPECT_EQ(page.m_leMaxTime->text(), "800");
    EXPECT_EQ(page.resampleNote(), "The import cuts the traces at 800 ms (the file holds 1002 ms)");

    // The path below starts with this text; were it empty, the folder would be made under /Merges
    // at the root of the file system.
    ASSERT_FALSE(page.m_cmbVelmoraData->currentText().isEmpty());
    page.m_leMergeName->setText("Existing");
    // The name must pass while no such merge exists, so that the refusal further down can come
    // from the folder made in between.
    EXPECT_TRUE(validated(page).first);
    EXPECT_EQ(record->value_get("leDigi", "?"), "2");
    const std::string merge = page.m_cmbVelmoraData->currentText().toStdString() + "/Merges/Existing";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(merge)));
    // A description file of a single zero byte is enough for the name to count as taken; its
    // content does not have to be readable.
    Tarnwick::Test::writeBytes(merge + "/" + Hdr::DescriptionFile, {0});
    const auto existing = validated(page);
    EXPECT_FALSE(existing.first);
    EXPECT_EQ(existing.second, std::vector<QString>{"Cannot go to next page / A merge named \"Existing\" exists "
                                                    "already: choose another name"});
    // The merge was made in the data root chosen on the page, outside the temporary directory, so
    // it is removed by hand. Left behind, it would make the first validation of "Existing" fail on
    // the next run.
    QDir(QString::fromStdString(merge)).removeRecursively();
}
