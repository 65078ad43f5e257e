#include "qt/Segy/segyimportoptionswidget.h"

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

// Page 2: names that cannot be a merge folder are refused; Next writes every
// option, the defaults included.
TEST(SegyImportOptionsWidget, MergeNameAndDefaults)
{
    auto record = std::make_shared<DataStore>();
    SegyImportOptionsWidget page(record);
    for (const char* name : {"", ".", "..", "a/b", "a\\b", "a:b"}) {
        SCOPED_TRACE(name);
        page.m_leMergeName->setText(name);
        const auto result = validated(page);
        EXPECT_FALSE(result.first);
        EXPECT_EQ(result.second, std::vector<QString>{"Cannot go to next page / Must enter a valid Merge name"});
    }
    EXPECT_FALSE(record->value_exists("leMaxTime"));

    page.m_leMergeName->setText("Line 7");
    EXPECT_TRUE(validated(page).first);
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
    page.m_comboDecimate->setCurrentIndex(2);
    page.m_cmbUnits->setCurrentIndex(0);
    EXPECT_TRUE(validated(page).first);
    EXPECT_EQ(record->value_get("comboDecimate", "?"), "2");
    EXPECT_EQ(record->value_get("cmbUnits", "?"), "Feet");
}
