/*
 * Builds panels out of Qt widgets with one call per row or cell. The box and grid helpers create a
 * widget, put it in m_layout, connect its signal if a slot was given, and return it for later use;
 * the panel classes create that layout in their constructors, so a panel is ready for the helpers
 * at once. Besides these there are three panels that position their contents themselves: a row
 * that breaks into two when narrow, a holder that one widget fills, and a grid of equal cells.
 */
#include "qt/Shared/boxlayoutwidget.h"

#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/helpbutton.h"
#include "qt/Shared/helptextbrowser.h"

#include "data/Shared/htmlpage.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QToolButton>

#include <algorithm>

namespace Tarnwick {

namespace {

// Used for margins, spacings and stretches. A negative spacing would make Qt take the style's
// default gap; here -1 becomes 0, meaning no gap.
int atLeastZero(int v)
{
    return v < 0 ? 0 : v;
}

void setUp(QLayout* layout, int margin, int spacing)
{
    const int m = atLeastZero(margin);
    layout->setContentsMargins(m, m, m, m);
    layout->setSpacing(atLeastZero(spacing));
}

// Receiver and slot are optional: if either is null the widget is simply left unconnected. The
// signal and slot are strings matched at run time, so a misspelt one compiles and gives only a
// warning.
void connectIf(QObject* sender, const char* signal, QObject* receiver, const char* slot)
{
    if (sender && receiver && slot) QObject::connect(sender, signal, receiver, slot);
}

// In a dialog, Return pressed in a line edit also clicks an auto-default button. Switching this
// off keeps Return for the field's own slot.
void noDefault(QPushButton* button)
{
    button->setDefault(false);
    button->setAutoDefault(false);
}

QToolButton* toolButton(const QIcon& icon, const QString& toolTip)
{
    auto* button = new QToolButton();
    button->setIcon(icon);
    if (!toolTip.isEmpty()) button->setToolTip(toolTip);
    return button;
}

}  // namespace

// ---- box helpers --------------------------------------------------------------

void BoxLayoutHelpers::append(QWidget* widget, int stretch)
{
    // Widgets are created without a parent; the layout gives them to the panel it is installed on,
    // which then deletes them.
    m_layout->addWidget(widget, atLeastZero(stretch));
}

QLabel* BoxLayoutHelpers::addLabel(const QString& text, int stretch, Qt::Alignment alignment)
{
    auto* label = new QLabel(text);
    label->setAlignment(alignment);
    append(label, stretch);
    return label;
}

ColorLabel* BoxLayoutHelpers::addColorLabel(const QString& text, int stretch, Qt::Alignment alignment)
{
    auto* label = new ColorLabel();
    // With an empty text the label stays as constructed, and no colour is applied.
    if (!text.isEmpty()) label_setText_black(label, text);
    label->setAlignment(alignment);
    append(label, stretch);
    return label;
}

QCheckBox* BoxLayoutHelpers::addCheckBox(const QString& text, int stretch, QObject* receiver, const char* slot)
{
    auto* box = new QCheckBox(text);
    append(box, stretch);
    // clicked() comes from the user or from click(), not from setChecked(), so code can set the
    // box without running the slot.
    connectIf(box, SIGNAL(clicked()), receiver, slot);
    return box;
}

ComboStringList* BoxLayoutHelpers::addComboStringList(int stretch, QObject* receiver, const char* slot)
{
    auto* list = new ComboStringList();
    append(list, stretch);
    connectIf(list, SIGNAL(currentChanged()), receiver, slot);
    return list;
}

QLineEdit* BoxLayoutHelpers::addLineEdit(const QString& text, int stretch, QObject* receiver, const char* slot)
{
    auto* edit = new QLineEdit(text);
    append(edit, stretch);
    // The slot runs on Return only. Leaving the field or calling setText() does not trigger it.
    connectIf(edit, SIGNAL(returnPressed()), receiver, slot);
    return edit;
}

QPushButton* BoxLayoutHelpers::addPushButton(const QString& text, int stretch, QObject* receiver, const char* slot)
{
    // Same button as addPlainPushButton, except that Return in a dialog does not press it.
    QPushButton* button = addPlainPushButton(text, stretch, receiver, slot);
    noDefault(button);
    return button;
}

// Keeps Qt's default-button behaviour, so in a dialog this button can react to Return. Use it
// where that is wanted, and addPushButton elsewhere.
QPushButton* BoxLayoutHelpers::addPlainPushButton(const QString& text, int stretch, QObject* receiver,
                                                  const char* slot)
{
    auto* button = new QPushButton(text);
    append(button, stretch);
    connectIf(button, SIGNAL(clicked()), receiver, slot);
    return button;
}

QRadioButton* BoxLayoutHelpers::addRadioButton(const QString& text, int stretch, QObject* receiver, const char* slot)
{
    auto* button = new QRadioButton(text);
    append(button, stretch);
    // The radio button that loses the choice emits no clicked(), so one change of choice runs the
    // slot once.
    connectIf(button, SIGNAL(clicked()), receiver, slot);
    return button;
}

QToolButton* BoxLayoutHelpers::addToolButton(const QIcon& icon, const QString& toolTip, int stretch,
                                             QObject* receiver, const char* slot)
{
    QToolButton* button = toolButton(icon, toolTip);
    append(button, stretch);
    connectIf(button, SIGNAL(clicked()), receiver, slot);
    return button;
}

HelpButton* BoxLayoutHelpers::addHelpButton(int stretch, const QString& text, const QString& helpSource)
{
    auto* button = new HelpButton(nullptr, text, helpSource);
    noDefault(button);
    append(button, stretch);
    return button;
}

QTextBrowser* BoxLayoutHelpers::addTextBrowser(const QStringList& lines, int stretch)
{
    HtmlPage page;
    // The page has to be begun before the paragraphs are added, and html_end() hands over the text
    // for the browser. Each entry of `lines` becomes one paragraph.
    page.html_begin(QString());
    for (const QString& line : lines) page.html_paragraph(line);
    auto* browser = new HelpTextBrowser();
    browser->setHtml(page.html_end());
    append(browser, stretch);
    return browser;
}

void BoxLayoutHelpers::addWidget(QWidget* widget, int stretch)
{
    // Null is ignored, so a caller can pass an optional widget without testing it.
    if (widget) append(widget, stretch);
}

BoxLayoutWidget* BoxLayoutHelpers::addHBoxLayoutWidget(int stretch, int margin, int spacing)
{
    auto* panel = new BoxLayoutWidget(new QHBoxLayout(), margin, spacing);
    append(panel, stretch);
    return panel;
}

BoxLayoutWidget* BoxLayoutHelpers::addVBoxLayoutWidget(int stretch, int margin, int spacing)
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout(), margin, spacing);
    append(panel, stretch);
    return panel;
}

GridLayoutWidget* BoxLayoutHelpers::addGridLayoutWidget(int stretch, int margin, int spacing)
{
    auto* panel = new GridLayoutWidget(margin, spacing);
    append(panel, stretch);
    return panel;
}

GridLayoutGroupBox* BoxLayoutHelpers::addGridLayoutGroupBox(const QString& title, int stretch, int margin,
                                                            int spacing)
{
    auto* panel = new GridLayoutGroupBox(title, margin, spacing);
    append(panel, stretch);
    return panel;
}

GroupBoxLayoutWidget* BoxLayoutHelpers::addGroupBoxLayoutWidget(int stretch, const QString& title,
                                                                QBoxLayout* layout, int margin, int spacing)
{
    // A null layout means a vertical one. The new box takes over the layout passed in, so it must
    // not already belong to another widget.
    auto* panel = new GroupBoxLayoutWidget(title, layout ? layout : new QVBoxLayout(), margin, spacing);
    append(panel, stretch);
    return panel;
}

void BoxLayoutHelpers::addStretch(int stretch)
{
    m_layout->addStretch(atLeastZero(stretch));
}

void BoxLayoutHelpers::addSpacing(int size)
{
    m_layout->addSpacing(size);
}

// ---- grid helpers -------------------------------------------------------------

QLabel* GridLayoutHelpers::addLabel(const QString& text, int row, int column, Qt::Alignment alignment)
{
    auto* label = new QLabel(text);
    label->setAlignment(alignment);
    m_layout->addWidget(label, row, column);
    return label;
}

ColorLabel* GridLayoutHelpers::addLabelLeft(const QString& text, int row, int column)
{
    ColorLabel* label = ColorLabel::create(text);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_layout->addWidget(label, row, column);
    return label;
}

ColorLabel* GridLayoutHelpers::addColorLabel(const QString& text, int row, int column, Qt::Alignment alignment)
{
    ColorLabel* label = ColorLabel::create(text);
    label->setAlignment(alignment);
    m_layout->addWidget(label, row, column);
    return label;
}

QLabel* GridLayoutHelpers::addStyledLabel(const QString& text, int row, int column, const QString& styleSheet,
                                          Qt::Alignment alignment)
{
    auto* label = new QLabel(text);
    label->setAlignment(alignment);
    // A style sheet of two characters or fewer is treated as none: "{}" is skipped, while "color:
    // red" with its 10 characters is applied.
    if (styleSheet.size() > 2) label->setStyleSheet(styleSheet);
    m_layout->addWidget(label, row, column);
    return label;
}

QCheckBox* GridLayoutHelpers::addCheckBox(const QString& text, int row, int column, QObject* receiver,
                                          const char* slot)
{
    auto* box = new QCheckBox(text);
    m_layout->addWidget(box, row, column);
    connectIf(box, SIGNAL(clicked()), receiver, slot);
    return box;
}

QComboBox* GridLayoutHelpers::addComboBox(int row, int column, QObject* receiver, const char* slot)
{
    auto* box = new QComboBox();
    m_layout->addWidget(box, row, column);
    // Unlike clicked(), this signal also follows changes made by code. The box is returned empty
    // and already connected, so adding its first item moves the index from -1 to 0 and runs the
    // slot.
    connectIf(box, SIGNAL(currentIndexChanged(int)), receiver, slot);
    return box;
}

ComboStringList* GridLayoutHelpers::addComboStringList(int row, int column, QObject* receiver, const char* slot)
{
    auto* list = new ComboStringList();
    m_layout->addWidget(list, row, column);
    connectIf(list, SIGNAL(currentChanged()), receiver, slot);
    return list;
}

QLineEdit* GridLayoutHelpers::addLineEdit(const QString& text, int row, int column, QObject* receiver,
                                          const char* slot)
{
    auto* edit = new QLineEdit(text);
    m_layout->addWidget(edit, row, column);
    connectIf(edit, SIGNAL(returnPressed()), receiver, slot);
    return edit;
}

QPushButton* GridLayoutHelpers::addPushButton(const QString& text, int row, int column, QObject* receiver,
                                              const char* slot)
{
    auto* button = new QPushButton(text);
    m_layout->addWidget(button, row, column);
    // As with the box version, Return in a dialog must not press this button.
    noDefault(button);
    connectIf(button, SIGNAL(clicked()), receiver, slot);
    return button;
}

QRadioButton* GridLayoutHelpers::addRadioButton(const QString& text, int row, int column, QObject* receiver,
                                                const char* slot)
{
    auto* button = new QRadioButton(text);
    m_layout->addWidget(button, row, column);
    connectIf(button, SIGNAL(clicked()), receiver, slot);
    return button;
}

QToolButton* GridLayoutHelpers::addToolButton(const QIcon& icon, const QString& toolTip, int row, int column,
                                              QObject* receiver, const char* slot)
{
    QToolButton* button = toolButton(icon, toolTip);
    m_layout->addWidget(button, row, column);
    connectIf(button, SIGNAL(clicked()), receiver, slot);
    return button;
}

void GridLayoutHelpers::addWidget(QWidget* widget, int row, int column)
{
    // A null widget leaves the cell empty.
    if (widget) m_layout->addWidget(widget, row, column);
}

void GridLayoutHelpers::placeLabel(const QString& label, int row, bool always)
{
    // Labels go in column 0. With `always` an empty text still gets a label; without it the cell
    // stays free, so the caller can put something else there.
    if (always || !label.isEmpty()) m_layout->addWidget(new QLabel(label), row, 0);
}

QLineEdit* GridLayoutHelpers::addLabeledLineEdit(const QString& label, const QString& text, int row,
                                                 QObject* receiver, const char* slot)
{
    auto* edit = new QLineEdit(text);
    m_layout->addWidget(edit, row, 1);
    // Passing true means that the row has a label even for an empty text, unlike the combo and
    // radio rows below.
    placeLabel(label, row, true);
    connectIf(edit, SIGNAL(returnPressed()), receiver, slot);
    return edit;
}

QComboBox* GridLayoutHelpers::addLabeledComboBox(const QString& label, int row, QObject* receiver, const char* slot)
{
    auto* box = new QComboBox();
    m_layout->addWidget(box, row, 1);
    placeLabel(label, row, false);
    // The same signal as in addComboBox: filling the returned box runs the slot too.
    connectIf(box, SIGNAL(currentIndexChanged(int)), receiver, slot);
    return box;
}

ComboStringList* GridLayoutHelpers::addLabeledComboStringList(const QString& label, int row, QObject* receiver,
                                                              const char* slot)
{
    // An empty list means no strings are set, and the caller fills the list later.
    return addLabeledComboStringListItems(label, row, QStringList(), receiver, slot);
}

ComboStringList* GridLayoutHelpers::addLabeledComboStringListItems(const QString& label, int row,
                                                                   const QStringList& items, QObject* receiver,
                                                                   const char* slot)
{
    auto* list = new ComboStringList();
    // The strings are set before the connection is made, so this first filling does not run the
    // slot.
    if (!items.isEmpty()) list->setStrings(items);
    m_layout->addWidget(list, row, 1);
    placeLabel(label, row, false);
    connectIf(list, SIGNAL(currentChanged()), receiver, slot);
    return list;
}

ComboStringList* GridLayoutHelpers::addLabeledComboStringListFrom(const QString& label, int row,
                                                                  const QStringList& items, QObject* receiver,
                                                                  const char* slot)
{
    // Here the items go to the constructor, even when the list is empty, instead of through
    // setStrings. This too happens before the connection.
    auto* list = new ComboStringList(items);
    m_layout->addWidget(list, row, 1);
    placeLabel(label, row, false);
    connectIf(list, SIGNAL(currentChanged()), receiver, slot);
    return list;
}

RadioBox* GridLayoutHelpers::addLabeledRadioBox(const QString& label, const QStringList& items, int row,
                                                QObject* receiver, const char* slot)
{
    auto* box = new RadioBox(items);
    m_layout->addWidget(box, row, 1);
    placeLabel(label, row, false);
    // Connected after the box has its items, so building it does not run the slot.
    connectIf(box, SIGNAL(currentChanged()), receiver, slot);
    return box;
}

void GridLayoutHelpers::addLabelPair(const QString& name, const QString& text, int row)
{
    m_layout->addWidget(new QLabel(text), row, 1);
    m_layout->addWidget(new QLabel(name), row, 0);
}

void GridLayoutHelpers::addLabeledWidget(const QString& label, QWidget* widget, int row)
{
    // Without a widget the label is still placed, and column 1 of the row stays free.
    if (widget) m_layout->addWidget(widget, row, 1);
    placeLabel(label, row, true);
}

ColorLabel* GridLayoutHelpers::labeledValue(const QString& name, const QString& value, int row,
                                            Qt::Alignment alignment)
{
    // The label holding the value is the one returned, so the caller can change the text later;
    // the name label is not handed out.
    auto* label = new ColorLabel(value);
    label->setAlignment(alignment);
    m_layout->addWidget(label, row, 1);
    m_layout->addWidget(new QLabel(name), row, 0);
    return label;
}

// ---- the panels ---------------------------------------------------------------

BoxLayoutWidget::BoxLayoutWidget(QBoxLayout* layout, int margin, int spacing)
{
    // m_layout has to be set here, because the helpers use it without a test. setLayout() then
    // makes this panel the layout's owner.
    m_layout = layout ? layout : new QVBoxLayout();
    setUp(m_layout, margin, spacing);
    setLayout(m_layout);
}

BoxLayoutWidget::~BoxLayoutWidget() = default;

// Holds two groups side by side, the first at the left edge and the second at the right. When they
// no longer fit, arrange() stacks them by turning the direction of the one layout, so the groups
// keep their widgets.
WrappingRowWidget::WrappingRowWidget(int margin, int spacing)
{
    m_rows = new QBoxLayout(QBoxLayout::LeftToRight);
    m_rows->setContentsMargins(std::max(0, margin), std::max(0, margin), std::max(0, margin), std::max(0, margin));
    m_rows->setSpacing(std::max(0, spacing));
    m_first = new BoxLayoutWidget(new QHBoxLayout, 0, spacing);
    m_second = new BoxLayoutWidget(new QHBoxLayout, 0, spacing);
    // The layout owns this spacer. The pointer is kept so that arrange() can change its size
    // policy.
    m_gap = new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_rows->addWidget(m_first, 0, Qt::AlignLeft);
    m_rows->addSpacerItem(m_gap);
    m_rows->addWidget(m_second, 0, Qt::AlignRight);
    setLayout(m_rows);
}

WrappingRowWidget::~WrappingRowWidget() = default;

// The layout's direction is the only record of the state, so there is no separate flag to keep in
// step.
bool WrappingRowWidget::wrapped() const { return m_rows->direction() == QBoxLayout::TopToBottom; }

QSize WrappingRowWidget::minimumSizeHint() const
{
    const QMargins m = m_rows->contentsMargins();
    // Asks only for the wider group, not for both together; otherwise a parent layout would not
    // make the row narrow enough to wrap. With groups of 120 and 80 and margins of 5, the minimum
    // width is 130.
    const int width =
        std::max(m_first->minimumSizeHint().width(), m_second->minimumSizeHint().width()) + m.left() + m.right();
    return QSize(width, m_rows->minimumSize().height());
}

bool WrappingRowWidget::event(QEvent* event)
{
    // A resize, or a group that needs another width (a label given a longer
    // text), may change how many rows the groups take.
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) arrange();
    // The event is only observed above; the base class still handles it.
    return QWidget::event(event);
}

void WrappingRowWidget::arrange()
{
    const QMargins m = m_rows->contentsMargins();
    // The width needed for one row does not depend on the present direction, so the choice cannot
    // flip back and forth. Groups of 120 and 80 with spacing 6 and margins of 5 need 216: at 216
    // they stay in one row, at 215 they wrap.
    const int oneRow = m_first->minimumSizeHint().width() + m_rows->spacing() + m_second->minimumSizeHint().width() +
                       m.left() + m.right();
    const bool wrap = width() < oneRow;
    // Stopping here when nothing changes also ends the cycle in which updateGeometry() causes a
    // new layout request, which calls arrange() again.
    if (wrap == wrapped()) return;
    m_rows->setDirection(wrap ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // In one row the expanding gap pushes the second group to the right edge. Stacked, there is
    // nothing to push apart, so the gap stops expanding.
    m_gap->changeSize(0, 0, wrap ? QSizePolicy::Minimum : QSizePolicy::Expanding, QSizePolicy::Minimum);
    // A spacer changed after it was added has no effect until the layout is invalidated.
    m_rows->invalidate();
    // The parent's layout gives the row the height of one or two rows.
    updateGeometry();
}

GroupBoxLayoutWidget::GroupBoxLayoutWidget(const QString& title, QBoxLayout* layout, int margin, int spacing)
    : QGroupBox(title)
{
    // As in BoxLayoutWidget, a null layout gives a vertical one.
    m_layout = layout ? layout : new QVBoxLayout();
    setUp(m_layout, margin, spacing);
    setLayout(m_layout);
}

GroupBoxLayoutWidget::~GroupBoxLayoutWidget() = default;

GridLayoutWidget::GridLayoutWidget(int margin, int spacing)
{
    // Constructed with `this`, the grid installs itself on the panel, so no setLayout() call is
    // needed.
    m_layout = new QGridLayout(this);
    setUp(m_layout, margin, spacing);
}

GridLayoutWidget::~GridLayoutWidget() = default;

ColorLabel* GridLayoutWidget::addLabeledValue(const QString& name, const QString& value, int row,
                                              Qt::Alignment alignment)
{
    return labeledValue(name, value, row, alignment);
}

GridLayoutGroupBox::GridLayoutGroupBox(const QString& title, int margin, int spacing) : QGroupBox(title)
{
    m_layout = new QGridLayout(this);
    setUp(m_layout, margin, spacing);
    // The helpers put labels in column 0 and fields in column 1, so most of the extra width goes
    // to the fields, in a ratio of 1 to 10.
    m_layout->setColumnStretch(0, 1);
    m_layout->setColumnStretch(1, 10);
}

GridLayoutGroupBox::~GridLayoutGroupBox() = default;

ColorLabel* GridLayoutGroupBox::addLabeledValue(const QString& name, const QString& value, int row)
{
    // The alignment is fixed here, whereas GridLayoutWidget lets the caller choose it.
    return labeledValue(name, value, row, Qt::AlignLeft | Qt::AlignVCenter);
}

SingleChildWidget::SingleChildWidget()
{
    setMinimumWidth(200);
    setMinimumHeight(200);
}

SingleChildWidget::~SingleChildWidget()
{
    // The shown widget belongs to whoever made it and outlives the panel.
    clear();
}

void SingleChildWidget::setWidget(QWidget* widget)
{
    clear();
    if (!widget) return;
    // setParent() hides the widget, even one that was visible before; fit() then sizes it and
    // shows it again.
    widget->setParent(this);
    fit();
}

void SingleChildWidget::clear()
{
    for (QObject* child : children()) {
        if (auto* w = qobject_cast<QWidget*>(child)) w->setParent(nullptr);
    }
}

void SingleChildWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // There is no layout in this panel, so the child follows the panel's size only through this
    // call.
    fit();
}

void SingleChildWidget::fit()
{
    const QObjectList& list = children();
    if (list.isEmpty()) return;
    // Takes the first child as the shown widget. A child object created on the panel earlier would
    // take that place, and if it were no widget, nothing would be resized.
    auto* first = qobject_cast<QWidget*>(list.first());
    if (!first) return;
    first->setGeometry(0, 0, width(), height());
    first->setVisible(true);
}

// At least one column and one row are enforced, so the divisions in place() cannot be by zero.
// m_cells is sized from m_columns and m_rows, which must therefore be declared before it in the
// class.
RegularGridWidget::RegularGridWidget(int columns, int rows)
    : m_columns(std::max(columns, 1)), m_rows(std::max(rows, 1)),
      m_cells(static_cast<size_t>(m_columns) * static_cast<size_t>(m_rows))
{
}

RegularGridWidget::~RegularGridWidget() = default;

void RegularGridWidget::setWidget(QWidget* widget, int column, int row)
{
    // A null widget or a cell outside the grid is ignored, so a cell cannot be emptied by passing
    // null.
    if (!widget || column < 0 || column >= m_columns || row < 0 || row >= m_rows) return;
    // Cells are stored column by column. With 3 columns and 2 rows, column 2 and row 1 give index
    // 2 * 2 + 1 = 5, the last of the six. place() uses the same formula, so change both together.
    m_cells[static_cast<size_t>(column) * static_cast<size_t>(m_rows) + static_cast<size_t>(row)] = widget;
    // No geometry is set here; the widget gets its cell's rectangle the next time place() runs.
    widget->setParent(this);
}

void RegularGridWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void RegularGridWidget::place()
{
    // Whole-pixel division keeps the cells equal and leaves the remainder unused: a width of 100
    // with 3 columns gives cells of 33 at 0, 33 and 66, and one pixel stays free at the right.
    const int cellWidth = width() / m_columns;
    const int cellHeight = height() / m_rows;
    for (int c = 0; c < m_columns; ++c) {
        for (int r = 0; r < m_rows; ++r) {
            QWidget* w = m_cells[static_cast<size_t>(c) * static_cast<size_t>(m_rows) + static_cast<size_t>(r)];
            // Cells that were not given a widget are null and stay blank.
            if (w) w->setGeometry(c * cellWidth, r * cellHeight, cellWidth, cellHeight);
        }
    }
}

}  // namespace Tarnwick
