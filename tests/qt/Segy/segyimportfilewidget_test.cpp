/*
 * Drives the import's file page with header maps and SEG-Y files written to a temporary directory,
 * and checks what Next refuses and what reaches the record. The tests set the page's widgets and
 * file list directly, then call handle_change() or handle_dictionary() so that the page takes in
 * the new state. After that validated() returns whether the page accepts, and the messages as
 * "title / text". The last test places the three import pages in a wizard and checks that their
 * labels can be read.
 */
#include "qt/Segy/segyimportfilewidget.h"

#include "data/Seismic/segydictionary.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "qt/Segy/segyimportdatasetwidget.h"
#include "qt/Segy/segyimportoptionswidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/filelists.h"
#include "qt/Shared/fileselectorwidget.h"

#include "tests/data/Seismic/segy_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/plot_size_testing.h"
#include "tests/tools/screenshot_testing.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QWizard>

#include <gtest/gtest.h>

using namespace Tarnwick;
using Tarnwick::Test::ModalAnswers;
using Tarnwick::Test::validated;

// Page 1: no file, then a map without the station point number, which binning
// the stations makes acceptable.
TEST(SegyImportFileWidget, RefusesWithoutFilesOrPrestackMap)
{
    QTemporaryDir dir;
    auto map = Tarnwick::Test::prestackDictionary(true, false);
    const std::string path = dir.filePath("map.segy_csv").toStdString();
    ASSERT_TRUE(map->writeFile(VelmoraAppData::root_path_of(path)));
    auto record = std::make_shared<DataStore>();
    SegyImportFileWidget page(record);
    page.m_dictionary->m_lePath->setText(QString::fromStdString(path));
    page.handle_change();

    // The map already lacks an entry here, yet the missing file is the one message: the file check
    // comes first and ends the validation.
    const auto noFile = validated(page);
    EXPECT_FALSE(noFile.first);
    EXPECT_EQ(noFile.second, std::vector<QString>{"Cannot go to next page / Must select at least one SEGY file"});

    // The list is a plain member, so assigning it tells the page nothing; handle_change() has to
    // follow. The test creates no file at this path, and the page still accepts it further down.
    page.m_files->m_files = {"/data/line.sgy"};
    page.handle_change();
    const auto noStationPoints = validated(page);
    EXPECT_FALSE(noStationPoints.first);
    EXPECT_EQ(noStationPoints.second,
              std::vector<QString>{"Cannot go to next page / The header map " + QString::fromStdString(path) +
                                   " lacks what a pre-stack sort needs: Missing entries: Station PointNumber"});

    page.m_chkMarine->setChecked(true);
    // 12.5 lies within the 5 to 200 that the page allows for the bin size; the station shift stays
    // at its initial value and has to be acceptable too.
    page.m_leMarineBinSize->setText("12.5");
    EXPECT_TRUE(validated(page).first);
    EXPECT_EQ(record->value_get("chkMarine_Station", "?"), "1");
    EXPECT_EQ(record->value_get("leMarineBinSize_Station", "?"), "12.5");
    // The test touches neither sort control, so these two values are the page's initial choices,
    // written along with the rest once the page is accepted.
    EXPECT_EQ(record->value_get("radUserSort", "?"), "1");
    EXPECT_EQ(record->value_get("comboUserSort", "?"), "Shot");
    EXPECT_EQ(record->stringList_get("Files"), std::vector<std::string>{"/data/line.sgy"});
}

// Page 1 with the stations binned: a shift or bin size the import would
// replace is refused on its field, keeps what was typed and writes nothing;
// without binning they are not asked.
TEST(SegyImportFileWidget, RefusesMarineNumbersTheImportCannotTake)
{
    QTemporaryDir dir;
    auto map = Tarnwick::Test::prestackDictionary();
    const std::string path = dir.filePath("map.segy_csv").toStdString();
    ASSERT_TRUE(map->writeFile(VelmoraAppData::root_path_of(path)));
    // The field text serves twice: it is the label by which the edit is found and the title of the
    // expected message.
    struct Case {
        QString field, typed, said;
    };
    // Three kinds of bad input have their own wording: text that is no whole number is quoted back
    // ("abc"), a number out of range gets the range alone (-1, or 2 where 5 is the least), and an
    // empty field is called empty.
    const std::vector<Case> cases = {
        {"Station shift", "abc", "\"Station shift\": \"abc\" does not fit: it takes a whole number from 0 to 2000000."},
        {"Station shift", "-1", "\"Station shift\" takes a whole number from 0 to 2000000."},
        {"Station bin size (ft/m)", "2", "\"Station bin size (ft/m)\" takes a number from 5 to 200."},
        {"Station bin size (ft/m)", "", "\"Station bin size (ft/m)\" is empty: it takes a number from 5 to 200."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.field + " " + c.typed).toStdString());
        // A new record and page for each case make the value_exists() checks below meaningful: a
        // key found there could only come from this case's refused validation.
        auto record = std::make_shared<DataStore>();
        SegyImportFileWidget page(record);
        page.m_dictionary->m_lePath->setText(QString::fromStdString(path));
        page.m_files->m_files = {"/data/line.sgy"};
        page.m_chkMarine->setChecked(true);
        // The list is set again after the tick, so handle_change() sees this file whatever the
        // tick's handlers did to the list.
        page.m_files->m_files = {"/data/line.sgy"};
        page.handle_change();
        auto* edit = Tarnwick::Test::labeledControl<QLineEdit>(&page, c.field);
        // The edit is used through the pointer from here on, so a label that is not found has to
        // end the test here.
        ASSERT_TRUE(edit);
        edit->setText(c.typed);
        const auto refused = validated(page);
        EXPECT_FALSE(refused.first);
        EXPECT_EQ(refused.second, std::vector<QString>{c.field + " / " + c.said});
        EXPECT_EQ(edit->text(), c.typed);
        // The marine keys must be absent whichever field was wrong: a valid shift beside a bad bin
        // size is not stored either, so a refusal leaves no half-written set.
        EXPECT_FALSE(record->value_exists("chkMarine_Station"));
        EXPECT_FALSE(record->value_exists("leMarineShift_Station"));
        // The bad text is still in the edit and just the box is cleared, so acceptance now shows
        // that the two numbers are skipped, not that they were repaired.
        page.m_chkMarine->setChecked(false);
        page.m_files->m_files = {"/data/line.sgy"};
        page.handle_change();
        const auto unbinned = validated(page);
        // The streamed text is evaluated on failure, and the message list may be empty then, hence
        // the test before taking element 0.
        EXPECT_TRUE(unbinned.first) << (unbinned.second.empty() ? QString() : unbinned.second[0]).toStdString();
        EXPECT_EQ(record->value_get("chkMarine_Station", "?"), "0");
    }
}

// Page 1: a listed file that the scan marks "NOT VALID!!!!" is refused by
// name before anything else; without it the page goes on.
TEST(SegyImportFileWidget, RefusesFilesTheScanMarksNotValid)
{
    QTemporaryDir dir;
    const std::string map = dir.filePath("map.segy_csv").toStdString();
    ASSERT_TRUE(Tarnwick::Test::prestackDictionary()->writeFile(VelmoraAppData::root_path_of(map)));
    // The good file is a single trace of 8 samples. The bad one holds two bytes, far short of the
    // 3600 bytes of text and binary header that open a SEG-Y file.
    const std::string good = Tarnwick::Test::savedAt(dir.filePath("line.sgy").toStdString(),
                                                     Tarnwick::Test::segyBytes({Tarnwick::Test::prestackTrace(1, 10)}, 8));
    const std::string bad = Tarnwick::Test::savedAt(dir.filePath("notes.sgy").toStdString(), {'n', 'o'});
    auto record = std::make_shared<DataStore>();
    SegyImportFileWidget page(record);
    page.m_dictionary->m_lePath->setText(QString::fromStdString(map));
    page.m_files->m_files = {QString::fromStdString(good), QString::fromStdString(bad)};
    // These files exist on disk, and handle_dictionary() is what makes the page scan them; Next
    // then judges by the marks the scan left.
    page.handle_dictionary();
    const auto refused = validated(page);
    EXPECT_FALSE(refused.first);
    EXPECT_EQ(refused.second, std::vector<QString>{"Cannot go to next page / Not a readable SEG-Y file (marked NOT "
                                                   "VALID):\n" +
                                                   QString::fromStdString(bad)});
    // The same page is used again, so the new scan also has to drop the mark of the file that left
    // the list.
    page.m_files->m_files = {QString::fromStdString(good)};
    page.handle_dictionary();
    EXPECT_TRUE(validated(page).first);
}

// Page 1: a listed file that the import could not read whole (cut inside a
// trace, or a trace header of another length than the first) is told in the
// scan's status and refused by Next, with the import's words.
TEST(SegyImportFileWidget, RefusesFilesThatCannotBeReadWhole)
{
    using namespace Tarnwick::Test;
    QTemporaryDir dir;
    const std::string map = dir.filePath("map.segy_csv").toStdString();
    ASSERT_TRUE(prestackDictionary()->writeFile(VelmoraAppData::root_path_of(map)));
    // Bytes 113-116 as one word: bytes 115-116 give the trace's samples.
    const auto counted = [](int32_t shot, int32_t station, int32_t samples) {
        // The index is a byte offset counted from 0, so 112 is the word at bytes 113-116. SEG-Y
        // numbers are big-endian: 4 is stored as 00 00 00 04, and bytes 115-116 read as 4.
        SegyWords words = prestackTrace(shot, station);
        words[112] = samples;
        return words;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        QString said;
    };
    // The first file has two whole traces followed by 10 extra bytes, the last argument. In the
    // second the binary header says 8 samples; trace 1 agrees and trace 2 says 4, so trace 2 is
    // the one named.
    const std::vector<Case> cases = {
        {"cut.sgy", segyBytes({prestackTrace(1, 10), prestackTrace(1, 11)}, 8, 10),
         "cut.sgy: ends inside a trace: 2 whole traces, 10 bytes left over; it cannot be read whole"},
        {"mixed.sgy", segyBytes({counted(1, 10, 8), counted(1, 11, 4)}, 8),
         "mixed.sgy: trace 2 holds 4 samples by its header (bytes 115-116), the file's traces 8 by its binary "
         "header: the trace lengths vary, which is not read; it cannot be read whole"},
    };
    const std::string good = savedAt(dir.filePath("line.sgy").toStdString(), segyBytes({prestackTrace(1, 10)}, 8));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = savedAt(dir.filePath(c.name).toStdString(), c.bytes);
        auto record = std::make_shared<DataStore>();
        SegyImportFileWidget page(record);
        page.m_dictionary->m_lePath->setText(QString::fromStdString(map));
        // The faulty file is listed second, behind a good one, so a scan that looked at the first
        // file alone would miss it.
        page.m_files->m_files = {QString::fromStdString(good), QString::fromStdString(file)};
        page.handle_dictionary();
        // The status shows the bare reason in red, and Next must give the same reason under its
        // own title; both are compared with the one string so that they cannot drift apart.
        EXPECT_EQ(page.m_files->m_status->text(), "<font color=red>" + c.said + "</font>");
        screenshot(page, (std::string("segy_import_not_whole_") + c.name).c_str(), kSmallScreen.width(),
                   kSmallScreen.height());
        const auto refused = validated(page);
        EXPECT_FALSE(refused.first);
        EXPECT_EQ(refused.second, std::vector<QString>{"Cannot go to next page / " + c.said});
        // With the faulty file gone and the list scanned again, the same page must accept: the
        // refusal belongs to the file, not to the page.
        page.m_files->m_files = {QString::fromStdString(good)};
        page.handle_dictionary();
        EXPECT_TRUE(validated(page).first);
    }
}

// A SEG-Y file chosen as the header map is said as no header map the moment
// it is chosen, once, and Next refuses it with the same words.
TEST(SegyImportFileWidget, ASegyChosenAsTheMapIsRefusedWhenChosen)
{
    QTemporaryDir dir;
    const std::string segy = Tarnwick::Test::savedAt(dir.filePath("line.sgy").toStdString(),
                                                     Tarnwick::Test::segyBytes({Tarnwick::Test::prestackTrace(1, 10)}, 8));
    auto record = std::make_shared<DataStore>();
    SegyImportFileWidget page(record);
    // The SEG-Y file is also listed as data, so the list is neither empty nor unreadable and the
    // refusal by Next can concern the map alone.
    page.m_files->m_files = {QString::fromStdString(segy)};
    const QString why = QString::fromStdString(segy) +
                        " is no header map but a binary file (a SEG-Y file?): a header map is a text file (.segy_csv) "
                        "naming the trace header bytes of each column; choose the header map of these files";
    {
        // The block ends this recorder before validated() runs, which keeps the message shown on
        // choosing apart from the one shown by Next.
        ModalAnswers answers;
        page.m_dictionary->m_lePath->setText(QString::fromStdString(segy));
        page.handle_dictionary();
        page.handle_dictionary();  // the marine box: the same map is not said again
        // One message in all is expected from setting the path and both calls, whichever of them
        // raised it. The count is asserted because element 0 is read next.
        ASSERT_EQ(answers.m_seen.size(), 1u);
        EXPECT_EQ(answers.m_seen[0].title + " / " + answers.m_seen[0].text, "Header map refused / " + why);
    }
    const auto next = validated(page);
    EXPECT_FALSE(next.first);
    EXPECT_EQ(next.second, std::vector<QString>{"Cannot go to next page / " + why});
}

// Each page of the import wizard, in the wizard, shows its labels whole on a
// large and on a small screen.
TEST(SegyImportWizard, PagesReadableOnLargeAndSmallScreens)
{
    // The factory is a plain function pointer, which works because the lambdas capture nothing;
    // they spell out QWizardPage* as return type so that all three fit the one pointer type.
    struct Page {
        const char* name;
        QWizardPage* (*make)(std::shared_ptr<DataStore>);
    };
    const Page pages[] = {
        {"files", [](std::shared_ptr<DataStore> r) -> QWizardPage* { return new SegyImportFileWidget(r); }},
        {"options", [](std::shared_ptr<DataStore> r) -> QWizardPage* { return new SegyImportOptionsWidget(r); }},
        {"dataset", [](std::shared_ptr<DataStore> r) -> QWizardPage* { return new SegyImportDatasetWidget(r); }}};
    for (const Page& page : pages) {
        SCOPED_TRACE(page.name);
        // A new wizard for each page makes that page the first and the one on show. The wizard
        // takes ownership in addPage(), so the pages made with new are deleted with it.
        QWizard wizard;
        wizard.addPage(page.make(std::make_shared<DataStore>()));
        for (const QSize& screen : {Tarnwick::Test::kLargeScreen, Tarnwick::Test::kSmallScreen}) {
            SCOPED_TRACE(screen.width());
            // Comparing with an empty list, rather than testing for emptiness, prints the
            // unreadable labels when the check fails.
            EXPECT_EQ(Tarnwick::Test::unreadableParts(wizard, screen), std::vector<std::string>());
        }
        Tarnwick::Test::screenshot(wizard, (std::string("segy_import_") + page.name).c_str(),
                                   Tarnwick::Test::kSmallScreen.width(), Tarnwick::Test::kSmallScreen.height());
    }
}
