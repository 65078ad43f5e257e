/*
 * Checks the layout panels: how they clean up margins, spacings and stretches, which controls
 * their helpers create, where those land in the layout, and how children are sized and owned. Most
 * tests build a panel on the stack, add controls through its helpers and read the result back from
 * the public m_layout or from widget geometry. The geometry tests show the panel first, because Qt
 * holds back resize events for hidden widgets, and the wrapping test also pumps the event loop.
 * Some tests carry state from one step to the next, so their statements cannot be reordered
 * freely.
 */
#include "qt/Shared/boxlayoutwidget.h"

#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/helpbutton.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace Tarnwick;

namespace {

// A window grabbed offscreen as the user would see it, kept when
// VELMORA_SHOT_DIR names a folder.
void keepShot(QWidget* widget, const char* name)
{
    const QImage image = widget->grab().toImage();
    EXPECT_FALSE(image.isNull());
    // Without the variable nothing is written. QImage::save() does not create folders, so the
    // named one has to exist.
    if (const char* dir = std::getenv("VELMORA_SHOT_DIR")) image.save(QString(dir) + "/" + name);
}

// Whether anything listened to the control's clicked() (it does not after).
bool clickedConnected(QObject* control)
{
    // Null for receiver and method matches whatever is connected to clicked(), and disconnect()
    // returns true if it removed something. Call this after the last click that still has to
    // arrive.
    return QObject::disconnect(control, SIGNAL(clicked()), nullptr, nullptr);
}

QWidget* cellWidget(QGridLayout* layout, int row, int column)
{
    // itemAtPosition() gives null for an empty cell, and widget() gives null for an item that
    // holds a layout or spacer, so null means that no widget is there.
    QLayoutItem* item = layout->itemAtPosition(row, column);
    return item ? item->widget() : nullptr;
}

}  // namespace

TEST(LayoutPanels, NegativeMarginsSpacingsAndStretchesAreZero)
{
    BoxLayoutWidget box(new QVBoxLayout(), -4, -1);
    GroupBoxLayoutWidget group("Group", new QHBoxLayout(), -4, -1);
    GridLayoutWidget grid(-4, -1);
    GridLayoutGroupBox gridBox("Grid", -4, -1);
    for (QLayout* layout : {static_cast<QLayout*>(box.m_layout), static_cast<QLayout*>(group.m_layout),
                            static_cast<QLayout*>(grid.m_layout), static_cast<QLayout*>(gridBox.m_layout)}) {
        EXPECT_EQ(layout->contentsMargins(), QMargins(0, 0, 0, 0));
        EXPECT_EQ(layout->spacing(), 0);
    }
    EXPECT_EQ(box.layout(), box.m_layout);
    EXPECT_EQ(group.title(), "Group");
    // The first item asks for stretch -5 and gets 0, while the second keeps its 10, so only the
    // negative value is altered.
    box.addLabel("a", -5);
    box.addLineEdit("b", 10);
    EXPECT_EQ(box.m_layout->stretch(0), 0);
    EXPECT_EQ(box.m_layout->stretch(1), 10);

    // The group box grid starts with stretches 1 and 10, giving the control column most of the
    // spare width. The plain grid sets none, and adding a labelled row does not change that.
    EXPECT_EQ(gridBox.m_layout->columnStretch(0), 1);
    EXPECT_EQ(gridBox.m_layout->columnStretch(1), 10);
    grid.addLabeledLineEdit("Offset", "0", 0);
    EXPECT_EQ(grid.m_layout->columnStretch(0), 0);
    EXPECT_EQ(grid.m_layout->columnStretch(1), 0);
}

TEST(LayoutPanels, PushButtonsAreNeverDefaultButtons)
{
    // The dialog matters here: a QPushButton inside a QDialog is auto-default unless told
    // otherwise, so that Enter can press it. Outside a dialog the checks on autoDefault() would
    // pass without the helpers doing anything.
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* box = new BoxLayoutWidget(new QHBoxLayout());
    auto* grid = new GridLayoutWidget();
    layout->addWidget(box);
    layout->addWidget(grid);
    for (QPushButton* button : {box->addPushButton("Apply"), grid->addPushButton("Apply", 0, 0),
                                static_cast<QPushButton*>(box->addHelpButton(0, "Help", "topic"))}) {
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
    }
    EXPECT_TRUE(box->addPlainPushButton("Plain")->autoDefault()) << "left as Qt sets it in a dialog";
}

TEST(LayoutPanels, ControlsConnectOnlyWithReceiverAndSlot)
{
    BoxLayoutWidget box(new QVBoxLayout());
    QCheckBox receiver;
    // A receiver without a slot, then a slot without a receiver: either half missing means no
    // connection, but the control is still created and placed.
    QPushButton* noSlot = box.addPushButton("x", 0, &receiver, nullptr);
    QCheckBox* noReceiver = box.addCheckBox("y", 0, nullptr, SLOT(toggle()));
    QPushButton* both = box.addPushButton("z", 0, &receiver, SLOT(toggle()));
    EXPECT_EQ(box.m_layout->count(), 3) << "every control is placed";
    EXPECT_EQ(noSlot->parentWidget(), &box);
    EXPECT_FALSE(clickedConnected(noSlot));
    EXPECT_FALSE(clickedConnected(noReceiver));
    // The receiver's check state records the calls through the rest of the test: this click turns
    // it on, returnPressed() turns it off, and filling the combo list turns it on again. The click
    // also has to come before clickedConnected(both), which cuts the connection.
    both->click();
    EXPECT_TRUE(receiver.isChecked());
    EXPECT_TRUE(clickedConnected(both));

    // Signals used by the other helpers.
    QLineEdit* edit = box.addLineEdit("1", 0, &receiver, SLOT(toggle()));
    Q_EMIT edit->returnPressed();
    EXPECT_FALSE(receiver.isChecked());
    ComboStringList* list = box.addComboStringList(0, &receiver, SLOT(toggle()));
    // Adding items to an empty combo box moves its current index from -1 to 0. The slot must hear
    // that an odd number of times, since a second toggle would clear the box again.
    list->addItems({"a", "b"});
    EXPECT_TRUE(receiver.isChecked());
}

TEST(LayoutPanels, BoxHelpersMakeWhatTheyName)
{
    BoxLayoutWidget box(new QVBoxLayout());
    EXPECT_EQ(box.addColorLabel("Ready", 10)->text(), "<font color=black>Ready</font>");
    // An empty text stays empty and gets no font tag around it.
    EXPECT_EQ(box.addColorLabel("")->text(), "");
    QToolButton* plain = box.addToolButton(QIcon(), "", 0);
    EXPECT_TRUE(plain->toolTip().isEmpty());
    EXPECT_EQ(box.addToolButton(QIcon(), "Reload list", 0)->toolTip(), "Reload list");
    QTextBrowser* browser = box.addTextBrowser({"first line", "second <b>line</b>"}, 10);
    const QString html = browser->toHtml();
    EXPECT_TRUE(html.contains("first line"));
    // Searches for "second" alone because toHtml() rewrites the bold tag in its own markup, so the
    // line does not come back as it was given.
    EXPECT_LT(html.indexOf("first line"), html.indexOf("second"));
    BoxLayoutWidget* nested = box.addHBoxLayoutWidget(0, -1, 4);
    EXPECT_EQ(nested->m_layout->direction(), QBoxLayout::LeftToRight);
    // The margin of -1 is raised to 0 here too, while the spacing of 4 passes through.
    EXPECT_EQ(nested->m_layout->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(nested->m_layout->spacing(), 4);
    GroupBoxLayoutWidget* group = box.addGroupBoxLayoutWidget(0, "Options", new QVBoxLayout());
    EXPECT_EQ(group->parentWidget(), &box);
    EXPECT_EQ(box.addGridLayoutGroupBox("Grid")->m_layout->columnStretch(1), 10);
}

TEST(LayoutPanels, LabelledRowsPutLabelAndControlInColumnsZeroAndOne)
{
    GridLayoutGroupBox grid("Options");
    QLineEdit* edit = grid.addLabeledLineEdit("", "5", 0);
    grid.addLabeledComboBox("", 1);
    ComboStringList* list = grid.addLabeledComboStringListItems("Model", 2, {"m1", "m2"});
    RadioBox* radio = grid.addLabeledRadioBox("Mode", {"Log", "Linear"}, 3);
    ColorLabel* value = grid.addLabeledValue("Count", "12", 4);
    auto* widget = new QWidget();
    grid.addLabeledWidget("", widget, 5);
    // The style "{}" counts as no style and leaves the sheet empty; a real rule is stored as
    // given.
    QLabel* styled = grid.addStyledLabel("s", 6, 0, "{}", Qt::AlignLeft);
    QLabel* red = grid.addStyledLabel("s", 6, 1, "color: red", Qt::AlignLeft);

    EXPECT_EQ(cellWidget(grid.m_layout, 0, 1), edit);
    auto* emptyLabel = qobject_cast<QLabel*>(cellWidget(grid.m_layout, 0, 0));
    ASSERT_TRUE(emptyLabel) << "a line edit row always has its label";
    EXPECT_EQ(emptyLabel->text(), "");
    EXPECT_EQ(cellWidget(grid.m_layout, 1, 0), nullptr) << "a combo row without a label leaves column 0 empty";
    EXPECT_EQ(list->currentText(), "m1");
    EXPECT_EQ(qobject_cast<QLabel*>(cellWidget(grid.m_layout, 2, 0))->text(), "Model");
    EXPECT_EQ(radio->currentText(), "Log");
    EXPECT_EQ(value->text(), "12");
    EXPECT_EQ(value->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_TRUE(qobject_cast<QLabel*>(cellWidget(grid.m_layout, 5, 0)));
    EXPECT_EQ(cellWidget(grid.m_layout, 5, 1), widget);
    EXPECT_TRUE(styled->styleSheet().isEmpty());
    EXPECT_EQ(red->styleSheet(), "color: red");

    GridLayoutWidget plain;
    // An alignment passed in replaces the default as a whole: the result is AlignRight with no
    // vertical flag added.
    EXPECT_EQ(plain.addLabeledValue("Name", "v", 0, Qt::AlignRight)->alignment(), Qt::AlignRight);
    EXPECT_EQ(plain.addLabelLeft("info", 1, 0)->text(), "<font color=blue>info</font>");
}

TEST(LayoutPanels, RegularGridPlacesEqualCells)
{
    RegularGridWidget grid(2, 2);
    // Indexed column first, in the same order as setWidget(), so cells[0][1] is the lower left
    // cell.
    QWidget* cells[2][2];
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < 2; ++r) grid.setWidget(cells[c][r] = new QWidget(), c, r);
    // The odd width shows the rounding: 201 / 2 gives cells 100 wide, column 1 starts at x = 100,
    // and the last pixel column stays uncovered.
    grid.resize(201, 100);
    grid.show();
    EXPECT_EQ(cells[0][0]->geometry(), QRect(0, 0, 100, 50));
    EXPECT_EQ(cells[0][1]->geometry(), QRect(0, 50, 100, 50));
    EXPECT_EQ(cells[1][0]->geometry(), QRect(100, 0, 100, 50));
    EXPECT_EQ(cells[1][1]->geometry(), QRect(100, 50, 100, 50));

    // A widget deleted elsewhere leaves its cell empty.
    delete cells[1][1];
    // The new size makes the grid place its cells again after the deletion, so a stale pointer to
    // the deleted widget would be used here. Column 1 now starts at 400 / 2 = 200.
    grid.resize(400, 200);
    EXPECT_EQ(cells[1][0]->geometry(), QRect(200, 0, 200, 100));

    // Counts below one are raised to one, so this grid has the single cell 0, 0.
    RegularGridWidget one(0, -3);
    EXPECT_EQ(one.m_columns, 1);
    EXPECT_EQ(one.m_rows, 1);
    QWidget outside;
    // Column 1 lies outside the 1 by 1 grid, so the widget is not adopted and keeps no parent.
    one.setWidget(&outside, 1, 0);
    EXPECT_EQ(outside.parentWidget(), nullptr);
    one.setWidget(nullptr, 0, 0);
}

// A two-group row stays one row where both groups fit side by side and puts
// the second under the first, at the right, where they do not; it asks for
// the width of the wider group only, and a label that grows is followed.
TEST(LayoutPanels, WrappingRowPutsItsSecondGroupUnderTheFirstWhenNarrow)
{
    QWidget host;
    auto* box = new QVBoxLayout(&host);
    box->setContentsMargins(0, 0, 0, 0);
    auto* row = new WrappingRowWidget(0, 4);
    box->addWidget(row);
    box->addStretch(1);
    row->first()->addLabel(QStringLiteral("a label on the left"), 0);
    QLabel* right = row->second()->addLabel(QStringLiteral("right"), 0);
    // Read after both labels are added, since the hints depend on their texts and the font. The
    // host widths below are built from them, so the test does not rely on a certain font.
    const int firstWidth = row->first()->minimumSizeHint().width();
    const int secondWidth = row->second()->minimumSizeHint().width();
    EXPECT_EQ(row->minimumSizeHint().width(), std::max(firstWidth, secondWidth));
    host.show();
    struct Case {
        int width;
        bool wrapped;
    };
    // The first width leaves 40 pixels to spare beside both groups. The second leaves 10 beside
    // the first group, too few for the other label.
    for (const Case& c : {Case{firstWidth + secondWidth + 40, false}, Case{firstWidth + 10, true}}) {
        SCOPED_TRACE(c.width);
        host.resize(c.width, 200);
        // Layout requests are posted events, and handling one can post another, so the queue is
        // run several times before anything is measured.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        EXPECT_EQ(row->wrapped(), c.wrapped);
        EXPECT_GE(row->first()->width(), firstWidth);
        EXPECT_GE(row->second()->width(), secondWidth);
        // QRect::right() is left + width - 1, so in a row 300 wide the last group ends at 299.
        EXPECT_EQ(row->second()->geometry().right(), row->width() - 1) << "kept at the right";
        if (c.wrapped) EXPECT_GE(row->second()->y(), row->first()->geometry().bottom());
        else EXPECT_EQ(row->second()->y(), row->first()->y());
    }
    // The wide layout again, then a longer text that no longer fits in one row.
    host.resize(firstWidth + secondWidth + 40, 200);
    QApplication::processEvents();
    ASSERT_FALSE(row->wrapped());
    right->setText(QStringLiteral("right, a longer text"));
    // Makes sure the longer label still fits the host on a line of its own, so that wrapping can
    // give it its full width in the last check.
    ASSERT_LE(right->minimumSizeHint().width(), host.width());
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_TRUE(row->wrapped());
    EXPECT_GE(right->width(), right->minimumSizeHint().width());
}

TEST(LayoutPanels, SingleChildFillsAndIsNeverDeletedByThePanel)
{
    // Declared outside the inner block so that they outlive the panel. They live on the stack, so
    // a panel that deleted its child would corrupt memory here.
    QWidget first, second;
    {
        SingleChildWidget panel;
        EXPECT_EQ(panel.minimumSize(), QSize(200, 200));
        panel.resize(300, 250);
        panel.show();
        panel.setWidget(&first);
        EXPECT_EQ(first.geometry(), QRect(0, 0, 300, 250));
        // Setting another child hands the former one back without a parent; setting null does the
        // same for the last one.
        panel.setWidget(&second);
        EXPECT_EQ(first.parentWidget(), nullptr);
        panel.resize(320, 260);
        EXPECT_EQ(second.geometry(), QRect(0, 0, 320, 260));
        panel.setWidget(nullptr);
        EXPECT_EQ(second.parentWidget(), nullptr);
        // Leaves a child in place on purpose, so that the panel's destructor has one to detach.
        panel.setWidget(&first);
    }
    // The panel is gone; its child was detached, not deleted.
    EXPECT_EQ(first.parentWidget(), nullptr);
}

TEST(LayoutPanels, AnOptionPanelLooksRight)
{
    GridLayoutGroupBox grid("Picking options", 3, 3);
    grid.addLabeledLineEdit("Window length (ms)", "40", 0);
    grid.addLabeledComboStringListFrom("Picker", 1, {"STA/LTA", "Energy ratio"});
    grid.addLabeledRadioBox("Polarity", {"Normal", "Reversed"}, 2);
    grid.addCheckBox("Snap to peak", 3, 1);
    // The row is made with an empty value, and the returned label is then filled by the free
    // function that colours its text.
    label_setText_green(grid.addLabeledValue("Status", "", 4), "Ready");
    // The height is taken after the last row is added, as the size hint grows with the rows. The
    // width is fixed at 420.
    grid.resize(420, grid.sizeHint().height());
    keepShot(&grid, "f70-panel.png");
}
