#include "qt/Stream/streameditorcontrolwidget.h"

#include "data/Gather/stream.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Stream/streamitem_ui.h"
#include "qt/Stream/streamitemsequence_ui.h"

#include <QIcon>
#include <QToolButton>

#include <algorithm>

namespace Tarnwick {

StreamEditorControlWidget::StreamEditorControlWidget(std::shared_ptr<StreamItemSequence_UI> sequence,
                                                     std::shared_ptr<StreamSharedData> sharedData, int rows)
    : m_sharedData(std::move(sharedData)), m_sequence(std::move(sequence))
{
    for (int i = 0; i < rows; ++i) {
        QToolButton* toggleButton = Tools_Qt::makeToolButton(QIcon(":Images/42a.png"), "Toggle", this, SLOT(toggle()));
        QToolButton* lockButton = Tools_Qt::makeToolButton(QIcon(m_iconLocked), "Toggleable using hot key", this,
                                                           SLOT(lock_status()));
        auto* label = new ColorLabel(QString::number(i), this);
        connect(label, &ColorLabel::mousePressed, this, &StreamEditorControlWidget::handleColorLabelMousePressed);
        toggleButton->setParent(this);
        lockButton->setParent(this);
        m_toggleButtons.append(toggleButton);
        m_lockButtons.append(lockButton);
        m_labels.append(label);
    }
    setMinimumHeight(100);
    layoutRows();
    resetWidgets();
}

StreamEditorControlWidget::~StreamEditorControlWidget() = default;

template <typename T>
int StreamEditorControlWidget::senderRow(const QList<T*>& widgets) const
{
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
    resetWidgets();
}

// Rows of height H: the on/off square, the label, the lock square.
void StreamEditorControlWidget::layoutRows()
{
    if (m_labels.isEmpty()) return;
    const int h = std::max(m_labels.first()->minimumSizeHint().height() + 4, 24);
    int labelWidth = width() - 2 * h;
    if (labelWidth < 3) labelWidth = 2;
    for (int i = 0; i < m_labels.size(); ++i) {
        const int y = i * h;
        m_toggleButtons[i]->setGeometry(0, y, h, h);
        m_labels[i]->setGeometry(h, y, labelWidth, h);
        m_lockButtons[i]->setGeometry(h + labelWidth, y, h, h);
    }
}

void StreamEditorControlWidget::resetWidgets()
{
    const int c = m_sequence ? m_sequence->count() : 0;
    for (int i = 0; i < m_labels.size(); ++i) {
        const bool used = i < c;
        m_toggleButtons[i]->setVisible(used);
        m_labels[i]->setVisible(used);
        m_lockButtons[i]->setVisible(used);
        if (!used) continue;
        const auto& item = m_sequence->m_items[static_cast<size_t>(i)];
        m_labels[i]->setText(item->m_item ? QString::fromStdString(item->m_item->description()) : QString());
        m_labels[i]->setStyleSheet(i == m_selected ? "background: lightgreen" : "background: white");
        m_lockButtons[i]->setIcon(QIcon(item->m_locked ? m_iconLocked : m_iconUnlocked));
        m_toggleButtons[i]->setIcon(QIcon(item->m_enabled ? m_iconOn : m_iconOff));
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

void StreamEditorControlWidget::toggle()
{
    const int row = senderRow(m_toggleButtons);
    if (row < 0) return;
    auto& item = m_sequence->m_items[static_cast<size_t>(row)];
    item->m_enabled = !item->m_enabled;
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
        const int rows = static_cast<int>(m_toggleButtons.size());
        for (int i = 0; i < m_sequence->count(); ++i) {
            auto& item = m_sequence->m_items[static_cast<size_t>(i)];
            if (item->m_locked) continue;
            item->m_enabled = !item->m_enabled;
            if (i < rows) m_toggleButtons[i]->setIcon(QIcon(item->m_enabled ? m_iconOn : m_iconOff));
        }
    }
    Q_EMIT changed();
}

}  // namespace Tarnwick
