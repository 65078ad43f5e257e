/*
 * Binds check boxes and a line edit to keys of a DataStore and checks both directions: load fills
 * the widgets and save copies their state back. The bindings hold plain pointers, so each test
 * declares its widgets before the list and they outlive it.
 */
#include "qt/Shared/parameterconnector.h"

#include "data/Shared/datastore.h"

#include <QCheckBox>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace Tarnwick;

TEST(ParameterConnector, LoadFillsDefaultsAndSaveWritesBack)
{
    QCheckBox on, off;
    QLineEdit edit;
    off.setChecked(true);
    ParameterConnector_List list;
    list.addCheckBox(&on, "chkOn", true);
    list.addCheckBox(&off, "chkOff", false);
    list.addLineEdit(&edit, "leCount", "1000");
    list.add(nullptr);
    EXPECT_EQ(list.m_list.size(), 3u);

    auto store = std::make_shared<DataStore>();
    list.load(store);
    EXPECT_TRUE(on.isChecked());
    EXPECT_FALSE(off.isChecked());
    EXPECT_EQ(edit.text(), "1000");
    // load also writes the defaults into the empty store; a key still missing would give the
    // fallback "x" here.
    EXPECT_EQ(store->value_get("chkOn", "x"), "1");
    EXPECT_EQ(store->value_get("chkOff", "x"), "0");
    EXPECT_EQ(store->value_get("leCount", "x"), "1000");

    on.setChecked(false);
    edit.setText("250");
    list.save(store);
    EXPECT_EQ(store->value_get("chkOn", "x"), "0");
    EXPECT_EQ(store->value_get("leCount", "x"), "250");

    // A stored value wins over the default.
    QCheckBox again;
    ParameterConnector_List other;
    other.addCheckBox(&again, "chkOn", true);
    other.load(store);
    EXPECT_FALSE(again.isChecked());
}

TEST(ParameterConnector, NullStoreChangesNothingAndLaterBindingWins)
{
    QLineEdit first, second;
    first.setText("a");
    second.setText("b");
    ParameterConnector_List list;
    list.addLineEdit(&first, "leName", "default");
    list.addLineEdit(&second, "leName", "default");
    list.load(nullptr);
    list.save(nullptr);
    EXPECT_EQ(first.text(), "a");

    auto store = std::make_shared<DataStore>();
    // Both edits are bound to "leName", so the store can keep one text: the later binding's "b"
    // replaces "a".
    list.save(store);
    EXPECT_EQ(store->value_get("leName", ""), "b");
}
