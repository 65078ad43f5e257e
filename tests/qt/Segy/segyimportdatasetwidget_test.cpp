/*
 * Checks one wizard page against a shared record: the test puts file paths under "Files", calls
 * initializePage() so that the page takes them in, then compares the radio buttons with the keys
 * in the record. The "?" passed to value_get() stands for an absent key, so a key that was not
 * written cannot pass as "0" or "1".
 */
#include "qt/Segy/segyimportdatasetwidget.h"

#include "data/Seismic/segydictionary.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/filelists.h"
#include "qt/Shared/fileselectorwidget.h"

#include "tests/data/Seismic/segy_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tarnwick;
using Tarnwick::Test::ModalAnswers;
using Tarnwick::Test::validated;

// Page 3: the keys exist from the start; one file keeps the single dataset and
// merge, two offer and preselect one dataset per file.
TEST(SegyImportDatasetWidget, FileCountChoosesTheDatasetOption)
{
    auto record = std::make_shared<DataStore>();
    SegyImportDatasetWidget page(record);
    EXPECT_EQ(record->value_get("radMethodBinary", "?"), "1");
    EXPECT_EQ(record->value_get("radDataset_OneD_OneM", "?"), "1");

    record->stringList_set("Files", {"/data/one.sgy"});
    page.initializePage();
    EXPECT_TRUE(page.m_radOneD_OneM->isChecked());
    EXPECT_FALSE(page.m_radMultiD_OneM->isEnabled());
    EXPECT_FALSE(page.m_radMultiD_MultiM->isEnabled());

    record->stringList_set("Files", {"/data/one.sgy", "/data/two.sgy"});
    page.initializePage();
    EXPECT_TRUE(page.m_radMultiD_OneM->isEnabled());
    EXPECT_EQ(record->value_get("radDataset_MultiD_OneM", "?"), "1");
    EXPECT_EQ(record->value_get("radDataset_OneD_OneM", "?"), "0");
    // A click after initializePage() has to reach the record without validating the page, and it
    // has to clear the other button's key as well as set its own.
    page.m_radMethodSqlite->click();
    EXPECT_EQ(record->value_get("radMethodSqlite", "?"), "1");
    EXPECT_EQ(record->value_get("radMethodBinary", "?"), "0");
}
