// Every entry of the Add menu opens its panel over a fresh record on a
// merge, and applying that panel at once leaves every key building stored
// (no key lost, none emptied that building filled). With
// VELMORA_SCREENSHOT_DIR set each panel is saved as <editor class>.png.
#include "data/Shared/datastore.h"
#include "qt/Stream/streamitem_ui.h"
#include "qt/Stream/streamitem_ui_list.h"
#include "tests/qt/Stream/timeshift_merge_testing.h"
#include "tests/tools/screenshot_testing.h"

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

TEST(AddMenuPanels, EveryEntryBuildsItsPanel)
{
    TimeShiftMerge f;
    StreamItem_UI_List registry(f.shared);
    int entries = 0;
    for (const std::string& category : registry.categories()) {
        for (const std::string& name : registry.displayNames(category)) {
            SCOPED_TRACE(name);
            ++entries;
            auto options = std::make_shared<DataStore>();
            auto editor = registry.createByDisplayName(name, options);
            QWidget* panel = editor->editorWidget();
            ASSERT_TRUE(panel);
            EXPECT_EQ(editor->editorWidget(), panel);
            const std::vector<std::string> built = options->value_keys();
            editor->applyToItem();
            for (const std::string& key : built) EXPECT_TRUE(options->value_exists(key)) << key;
            screenshot(*panel, editor->className().c_str(), 460, 420);
        }
    }
    EXPECT_EQ(entries, int(registry.m_prototypes.size()));
}
