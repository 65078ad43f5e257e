#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>

class QToolButton;

namespace Tarnwick {

class ColorLabel;
class StreamItem_UI_List;
class StreamItemSequence_UI;
class StreamSharedData;

// The list of the steps of a stream editor: row i shows item i of the
// sequence (rows past the item count are hidden). A row holds the on/off
// button, the item's description (a click selects the row), the move up,
// move down and delete buttons and the lock button that says whether the
// hot-key toggle may switch the item. The list starts with the given number
// of rows and grows by rows when the stream holds more items, so that every
// item can be seen and edited.
class StreamEditorControlWidget : public QWidget {
    Q_OBJECT
public:
    StreamEditorControlWidget(std::shared_ptr<StreamItemSequence_UI> sequence,
                              std::shared_ptr<StreamSharedData> sharedData, int rows);
    ~StreamEditorControlWidget() override;

    // The number of rows made so far.
    int rowCount() const { return static_cast<int>(m_labels.size()); }
    // The height of one row.
    int rowHeight() const;

    std::shared_ptr<StreamSharedData> m_sharedData;
    std::shared_ptr<StreamItemSequence_UI> m_sequence;
    // The registry the adds go through.
    std::shared_ptr<StreamItem_UI_List> m_uiList;
    int m_selected = 0;
    QString m_iconOn = ":Images/79.png";
    QString m_iconOff = ":Images/20.png";
    QString m_iconLocked = ":Images/Unlock.png";
    QString m_iconUnlocked = ":Images/Open lock.png";
    QList<QToolButton*> m_moveUpButtons;
    QList<QToolButton*> m_moveDownButtons;
    QList<QToolButton*> m_toggleButtons;
    QList<QToolButton*> m_killButtons;
    QList<QToolButton*> m_lockButtons;
    QList<ColorLabel*> m_labels;

Q_SIGNALS:
    void changed();

public Q_SLOTS:
    void handleColorLabelMousePressed();
    // Shows the rows of the items with their descriptions, selection and
    // icons; hides the others. Row 0 has no Move up button, the last item's
    // row no Move down button.
    void resetWidgets();
    // A new editor of the item with that description (an RMS balance editor
    // for a description the registry does not hold) at the end, selected;
    // then `changed`.
    void handleAddStreamItem(const std::string& itemName);
    // The same by editor class name; a name the registry does not hold adds
    // nothing. `changed` only with `send_event`.
    void handleAddStreamItem_ClassName(const std::string& className, bool send_event);
    // The sending row's item removed; row 0 selected.
    void kill();
    // The sending row's item swapped with the one above (below); a selected
    // row moves with its item.
    void moveUp();
    void moveDown();
    // The sending row's item switched on or off.
    void toggle();
    // The sending row's item locked or unlocked for the hot-key toggle.
    void lock_status();
    // The hot-key toggle: every unlocked item switched; `changed` also when
    // none was.
    void toggle_selected();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The row of the sending widget among the item rows; -1 when none.
    template <typename T>
    int senderRow(const QList<T*>& widgets) const;
    // Makes rows until there are at least `rows`.
    void ensureRows(int rows);
    void layoutRows();
    // After an add: the new last item selected, the list refreshed.
    void selectLast();
};

}  // namespace Tarnwick
