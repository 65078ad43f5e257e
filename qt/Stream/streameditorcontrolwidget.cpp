/*
 * Shows the steps of a stream as rows of buttons around a label and turns clicks into edits of the
 * shared sequence. Each button slot finds its row through sender(), changes the sequence or one
 * item, refreshes what is shown and then emits changed, which is how the owner learns of the edit.
 * Row widgets are made on demand and afterwards only hidden or shown, so the parallel widget lists
 * keep the same index as the items. resetWidgets brings rows, selection and icons back in line
 * with the sequence.
 */
#include "qt/Stream/streameditorcontrolwidget.h"

#include "data/Gather/stream.h"
#include "data/Shared/datastore.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Stream/streamitem_ui.h"
#include "qt/Stream/streamitem_ui_list.h"
#include "qt/Stream/streamitemsequence_ui.h"

#include <QIcon>
#include <QToolButton>

#include <algorithm>

namespace Tarnwick {

StreamEditorControlWidget::StreamEditorControlWidget(std::shared_ptr<StreamItemSequence_UI> sequence,
                                                     std::shared_ptr<StreamSharedData> sharedData, int rows)
    : m_sharedData(std::move(sharedData)),
      m_sequence(std::move(sequence)),
      m_uiList(std::make_shared<StreamItem_UI_List>(m_sharedData))
{
    // The registry was built from the argument, which may be null; taking its shared data back
    // makes the list and the registry work on the same object.
    if (!m_sharedData) m_sharedData = m_uiList->m_sharedData;
    ensureRows(rows);
    setMinimumHeight(100);
    layoutRows();
    resetWidgets();
}

StreamEditorControlWidget::~StreamEditorControlWidget() = default;

void StreamEditorControlWidget::ensureRows(int rows)
{
    // Rows are only added, so a shrinking stream leaves spare rows that resetWidgets hides. With
    // 15 rows and 18 items this makes rows 15 to 17.
    const int before = rowCount();
    for (int i = before; i < rows; ++i) {
        QToolButton* up = Tools_Qt::makeToolButton(QIcon(":Images/55.png"), "Move up", this, SLOT(moveUp()));
        QToolButton* down = Tools_Qt::makeToolButton(QIcon(":Images/54.png"), "Move down", this, SLOT(moveDown()));
        QToolButton* toggleButton = Tools_Qt::makeToolButton(QIcon(":Images/42a.png"), "Toggle", this, SLOT(toggle()));
        QToolButton* killButton = Tools_Qt::makeToolButton(QIcon(":Images/14.png"), "Delete selected", this, SLOT(kill()));
        QToolButton* lockButton = Tools_Qt::makeToolButton(QIcon(":Images/27.png"), "Toggleable using hot key", this,
                                                           SLOT(lock_status()));
        auto* label = new ColorLabel(QString::number(i), this);
        connect(label, &ColorLabel::mousePressed, this, &StreamEditorControlWidget::handleColorLabelMousePressed);
        for (QToolButton* b : {up, down, toggleButton, killButton, lockButton}) {
            b->setParent(this);
            b->hide();
        }
        label->hide();
        m_moveUpButtons.append(up);
        m_moveDownButtons.append(down);
        m_toggleButtons.append(toggleButton);
        m_killButtons.append(killButton);
        m_lockButtons.append(lockButton);
        m_labels.append(label);
    }
    // The first batch is left to the constructor, which lays out right after; later rows need
    // their places now, since no resize may follow.
    if (rowCount() > before && before > 0) layoutRows();
}

template <typename T>
int StreamEditorControlWidget::senderRow(const QList<T*>& widgets) const
{
    // sender() is null when no signal is being delivered, so such a call ends in -1. The search
    // stops at the item count, so a result of 0 or more is a valid index into m_items and means
    // that m_sequence is set.
    QObject* from = sender();
    if (!from || !m_sequence) return -1;
    const int c = std::min<int>(m_sequence->count(), static_cast<int>(widgets.size()));
    for (int i = 0; i < c; ++i)
        if (widgets[i] == from) return i;
    return -1;
}

void StreamEditorControlWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutRows();
    // The least height set here depends on the item count and the row height, not on the new size,
    // so a resize does not feed itself.
    resetWidgets();
}

int StreamEditorControlWidget::rowHeight() const
{
    if (m_labels.isEmpty()) return 24;
    return std::max(m_labels.first()->minimumSizeHint().height() + 4, 24);
}

// Rows of height H: the on/off square, the label, then the move up, move
// down, delete and lock squares.
void StreamEditorControlWidget::layoutRows()
{
    if (m_labels.isEmpty()) return;
    const int h = rowHeight();
    // Five squares take 5 * h and the label gets the rest: at width 300 and h 24 the label is 180
    // wide and the lock square spans 276 to 300. At width 100 the rest is -20, so the label
    // becomes 2 wide and the lock square runs past the edge.
    int labelWidth = width() - 5 * h;
    if (labelWidth < 3) labelWidth = 2;
    for (int i = 0; i < m_labels.size(); ++i) {
        const int y = i * h;
        m_toggleButtons[i]->setGeometry(0, y, h, h);
        m_labels[i]->setGeometry(h, y, labelWidth, h);
        m_moveUpButtons[i]->setGeometry(h + labelWidth, y, h, h);
        m_moveDownButtons[i]->setGeometry(2 * h + labelWidth, y, h, h);
        m_killButtons[i]->setGeometry(3 * h + labelWidth, y, h, h);
        m_lockButtons[i]->setGeometry(4 * h + labelWidth, y, h, h);
    }
}

void StreamEditorControlWidget::resetWidgets()
{
    const int c = m_sequence ? m_sequence->count() : 0;
    // Must come before the loop and the c - 1 index below, which rely on a row for every item.
    ensureRows(c);
    // Every item's row fits in the list's least height.
    setMinimumHeight(std::max(100, c * rowHeight()));
    for (int i = 0; i < m_labels.size(); ++i) {
        const bool used = i < c;
        for (QWidget* w : std::initializer_list<QWidget*>{m_toggleButtons[i], m_labels[i], m_moveUpButtons[i],
                                                          m_moveDownButtons[i], m_killButtons[i], m_lockButtons[i]})
            w->setVisible(used);
        m_moveUpButtons[i]->setEnabled(true);
        m_moveDownButtons[i]->setEnabled(true);
        if (!used) continue;
        const auto& item = m_sequence->m_items[static_cast<size_t>(i)];
        m_labels[i]->setText(item->m_item ? QString::fromStdString(item->m_item->description()) : QString());
        m_labels[i]->setStyleSheet(i == m_selected ? "background: lightgreen" : "background: white");
        m_lockButtons[i]->setIcon(QIcon(item->m_locked ? m_iconLocked : m_iconUnlocked));
        m_toggleButtons[i]->setIcon(QIcon(item->m_enabled ? m_iconOn : m_iconOff));
    }
    // Done after the loop because the loop shows both buttons again; with a single item both end
    // up hidden.
    if (c >= 1) {
        m_moveUpButtons[0]->setVisible(false);
        m_moveDownButtons[c - 1]->setVisible(false);
    }
}

void StreamEditorControlWidget::handleColorLabelMousePressed()
{
    const int row = senderRow(m_labels);
    if (row < 0) return;
    m_selected = row;
    resetWidgets();
    Q_EMIT changed();
}

void StreamEditorControlWidget::selectLast()
{
    m_selected = m_sequence->count() - 1;
    resetWidgets();
}

void StreamEditorControlWidget::handleAddStreamItem(const std::string& itemName)
{
    if (!m_sequence) return;
    m_sequence->append(m_uiList->createByDisplayName(itemName, std::make_shared<DataStore>()));
    selectLast();
    Q_EMIT changed();
}

void StreamEditorControlWidget::handleAddStreamItem_ClassName(const std::string& className, bool send_event)
{
    if (!m_sequence) return;
    m_sequence->append(m_uiList->createByClassName(className, std::make_shared<DataStore>()));
    selectLast();
    if (send_event) Q_EMIT changed();
}

void StreamEditorControlWidget::kill()
{
    const int row = senderRow(m_killButtons);
    if (row < 0) return;
    m_sequence->removeAt(row);
    // The removal shifts the later items, so the old index could name another item or none. Row 0
    // is chosen before changed is emitted, so a listener reads a settled selection.
    m_selected = 0;
    resetWidgets();
    Q_EMIT changed();
}

void StreamEditorControlWidget::moveUp()
{
    const int row = senderRow(m_moveUpButtons);
    // Stops both -1 (no row) and row 0, which has nothing above it.
    if (row < 1) return;
    m_sequence->moveUp(row);
    if (m_selected == row) m_selected = row - 1;
    resetWidgets();
    Q_EMIT changed();
}

void StreamEditorControlWidget::moveDown()
{
    const int row = senderRow(m_moveDownButtons);
    // With 4 items, rows 0 to 2 may move; row 3 has nothing below it.
    if (row < 0 || row >= m_sequence->count() - 1) return;
    m_sequence->moveDown(row);
    if (m_selected == row) m_selected = row + 1;
    resetWidgets();
    Q_EMIT changed();
}

void StreamEditorControlWidget::toggle()
{
    const int row = senderRow(m_toggleButtons);
    if (row < 0) return;
    auto& item = m_sequence->m_items[static_cast<size_t>(row)];
    item->m_enabled = !item->m_enabled;
    // One icon is all that changed, so the full refresh is skipped.
    m_toggleButtons[row]->setIcon(QIcon(item->m_enabled ? m_iconOn : m_iconOff));
    Q_EMIT changed();
}

void StreamEditorControlWidget::lock_status()
{
    const int row = senderRow(m_lockButtons);
    if (row < 0) return;
    auto& item = m_sequence->m_items[static_cast<size_t>(row)];
    item->m_locked = !item->m_locked;
    m_lockButtons[row]->setIcon(QIcon(item->m_locked ? m_iconLocked : m_iconUnlocked));
    Q_EMIT changed();
}

void StreamEditorControlWidget::toggle_selected()
{
    if (m_sequence) {
        const int rows = rowCount();
        for (int i = 0; i < m_sequence->count(); ++i) {
            auto& item = m_sequence->m_items[static_cast<size_t>(i)];
            if (item->m_locked) continue;
            item->m_enabled = !item->m_enabled;
            // The sequence can hold more items than there are rows when it grew without
            // resetWidgets; those are switched without an icon.
            if (i < rows) m_toggleButtons[i]->setIcon(QIcon(item->m_enabled ? m_iconOn : m_iconOff));
        }
    }
    Q_EMIT changed();
}

}  // namespace Tarnwick
