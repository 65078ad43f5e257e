/*
 * Keeps string lists on the right choice while they are refilled or restored from a DataStore. A
 * stored name that the list lacks is kept in m_missing and shown as item 0. Every internal change
 * of the items or the index runs with m_reloading set, which makes handleCurrChanged ignore the
 * signals it causes. RadioBox offers a similar choice as buttons, and the free functions at the
 * end connect the combo box to stored values, dialog checks and a merge's columns.
 */
#include "qt/Shared/combostringlist.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "qt/Shared/widgetdialog.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>

namespace Tarnwick {

namespace {

// The room of a line edit's text beside the text itself: its margins on
// both sides and the cursor.
constexpr int kEditTextRoom = 2 * 2 + 2;

}  // namespace

ComboStringList::ComboStringList(QWidget* parent) : QComboBox(parent)
{
    connect(this, SIGNAL(currentIndexChanged(int)), this, SLOT(handleCurrChanged(int)));
    // An editable list's hints follow its text.
    connect(this, &QComboBox::currentTextChanged, this, [this] {
        if (isEditable()) updateGeometry();
    });
}

ComboStringList::ComboStringList(const QStringList& items, QWidget* parent) : ComboStringList(parent)
{
    setStrings(items);
}

// The style adds the frame and arrow to the text's size; the larger of that width and QComboBox's
// own wins, so a short text never narrows the box.
QSize ComboStringList::sizeHint() const
{
    QSize size = QComboBox::sizeHint();
    if (!isEditable()) return size;
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QFontMetrics metrics = fontMetrics();
    const QSize text(metrics.horizontalAdvance(currentText()) + kEditTextRoom, metrics.height());
    size.setWidth(std::max(size.width(), style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, this).width()));
    return size;
}

QSize ComboStringList::minimumSizeHint() const
{
    QSize size = QComboBox::minimumSizeHint();
    // The preferred width is also the minimum here, so that a layout cannot squeeze the box below
    // its text.
    if (isEditable()) size.setWidth(std::max(size.width(), sizeHint().width()));
    return size;
}

// While a name is missing it sits at index 0, so any other index means that it was given up. If
// item 3 is chosen, removing item 0 moves the choice to index 2; the flag hides that second
// change, and currentChanged is sent once.
void ComboStringList::handleCurrChanged(int index)
{
    if (m_reloading) return;
    // The user chose a listed item over the missing one: it leaves the list.
    if (!m_missing.isEmpty() && index != 0) {
        // The entry may be gone already, for example after a plain clear(), which reports index
        // -1; then no listed item may be removed in its place.
        const bool shown = count() > 0 && itemText(0) == m_missing + QStringLiteral(" (missing)");
        m_missing.clear();
        m_reloading = true;
        if (shown) removeItem(0);
        m_reloading = false;
    }
    Q_EMIT currentChanged();
}

QString ComboStringList::chosenText() const
{
    return m_missing.isEmpty() ? currentText() : QString();
}

// Expects m_missing to be set. The insertion moves the current index before it is set to 0, so
// both steps need the flag.
void ComboStringList::showMissing()
{
    m_reloading = true;
    insertItem(0, m_missing + QStringLiteral(" (missing)"));
    setItemData(0, QColor(Qt::red), Qt::ForegroundRole);
    setCurrentIndex(0);
    m_reloading = false;
}

void ComboStringList::restoreChoice(const QString& stored)
{
    if (stored.isEmpty()) return;
    // The entry of an earlier missing name goes first, so that the search sees listed items only.
    if (!m_missing.isEmpty()) {
        m_reloading = true;
        removeItem(0);
        m_reloading = false;
        m_missing.clear();
    }
    for (int i = 0; i < count(); ++i) {
        if (itemText(i).compare(stored, Qt::CaseInsensitive) == 0) {
            m_reloading = true;
            setCurrentIndex(i);
            m_reloading = false;
            return;
        }
    }
    m_missing = stored;
    showMissing();
}

void ComboStringList::setStrings(const QStringList& items)
{
    // A missing stored choice stays missing until a list holds it.
    if (!m_missing.isEmpty()) {
        const QString stored = m_missing;
        // Must be emptied before restoreChoice runs, which would otherwise take the first new item
        // for the old missing entry and remove it.
        m_missing.clear();
        m_reloading = true;
        clear();
        addItems(items);
        m_reloading = false;
        restoreChoice(stored);
        return;
    }
    // The items it holds already, and the choice that filling it anew would
    // make is the one it shows: nothing to change (a window that loads
    // group after group sets the same header names every time).
    if (count() > 0 && count() == items.size()) {
        bool same = true;
        for (int i = 0; i < items.size() && same; ++i) same = itemText(i) == items[i];
        if (same) {
            // Equal items are not enough: in an editable list of A and B with "X" typed, the
            // choice would be 0 but the text is not "A", so the list is refilled. The count is
            // above 0 here, so items[chosen] exists.
            const int found = static_cast<int>(items.indexOf(currentText()));
            const int chosen = found >= 0 ? found : 0;
            if (currentIndex() == chosen && currentText() == items[chosen]) return;
        }
    }
    m_reloading = true;
    // Read before clear() empties the list. With C current, a refill with B, C, C selects index 1,
    // the first exact match.
    const QString previous = count() > 0 ? currentText() : QString();
    clear();
    int found = -1;
    for (int i = 0; i < items.size(); ++i) {
        addItem(items[i]);
        if (found < 0 && items[i] == previous) found = i;
    }
    if (found >= 0)
        setCurrentIndex(found);
    else if (!items.isEmpty())
        setCurrentIndex(0);
    m_reloading = false;
}

void ComboStringList::selectText(const QString& text)
{
    if (text.isEmpty()) return;
    m_reloading = true;
    bool matched = false;
    // Starts behind the missing entry, which is no listed item and must not match.
    for (int i = m_missing.isEmpty() ? 0 : 1; i < count(); ++i) {
        if (itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
            setCurrentIndex(i);
            matched = true;
            break;
        }
    }
    // The owner's choice of a listed item ends a missing one.
    if (matched && !m_missing.isEmpty()) {
        m_missing.clear();
        // Done after the new item is current; its index then drops by one but the choice stays the
        // same.
        removeItem(0);
    }
    if (!matched && isEditable()) setCurrentText(text);
    m_reloading = false;
}

RadioBox::RadioBox(const QStringList& items, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(3);
    for (const QString& item : items) {
        auto* button = new QRadioButton(item, this);
        layout->addWidget(button, 0);
        // clicked() is not sent by setChecked(), so checking the first button below, or a button
        // from code, emits nothing.
        connect(button, SIGNAL(clicked()), this, SLOT(handle()));
        m_buttons.push_back(button);
    }
    layout->addStretch(10);
    if (!m_buttons.empty()) m_buttons.front()->setChecked(true);
}

int RadioBox::currentIndex() const
{
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i]->isChecked()) return static_cast<int>(i);
    return -1;
}

QString RadioBox::currentText() const
{
    const int i = currentIndex();
    return i < 0 ? QString() : m_buttons[static_cast<size_t>(i)]->text();
}

void RadioBox::handle()
{
    Q_EMIT currentChanged();
}

// A key that exists with an empty value does not lead to the fallback: restoreChoice then leaves
// the current choice as it is.
void comboChoice_load(ComboStringList* combo, DataStore& store, const std::string& key, const QString& fallback)
{
    if (!combo) return;
    if (store.value_exists(key))
        combo->restoreChoice(QString::fromStdString(store.value_get(key, "")));
    else
        combo->selectText(fallback);
}

bool comboChoice_save(const ComboStringList* combo, DataStore& store, const std::string& key)
{
    if (!combo || !combo->missingChoice().isEmpty()) return false;
    store.value_set(key, combo->chosenText().toStdString());
    return true;
}

void checkChoiceOnAccept(ComboStringList* combo, const QString& field)
{
    if (!combo) return;
    // The lambda reads the combo box when the check runs, so a choice made after this call counts;
    // the field name is copied for the same reason.
    new DialogAcceptCheck(combo, [combo, field](QWidget* parent) {
        if (combo->missingChoice().isEmpty()) return true;
        return refuseField(parent, field,
                           QStringLiteral("\"%1\" is no longer listed: choose one.").arg(combo->missingChoice()));
    });
}

void pickVersionList_fill(ComboStringList* list, Program_Merge* merge, const QString& preferred)
{
    if (!list || !merge) return;
    QStringList names;
    for (const std::string& name : merge->pick_column_names()) names << QString::fromStdString(name);
    // The names must be in the list before selectText can find the default among them. If the
    // default is empty or not listed, the choice made by setStrings stands in a list that is not
    // editable.
    list->setStrings(names);
    list->selectText(QString::fromStdString(merge->pick_version_default(preferred.toStdString())));
}

}  // namespace Tarnwick
