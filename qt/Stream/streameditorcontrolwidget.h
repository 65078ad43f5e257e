#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

class QToolButton;

namespace Tarnwick {

class ColorLabel;
class StreamItemSequence_UI;
class StreamSharedData;

// The list of the steps of a stream editor: a fixed number of rows, row i
// showing item i of the sequence (rows past the item count are hidden). A
// row holds the on/off button, the item's description (a click selects the
// row) and the lock button that says whether the hot-key toggle may switch
// the item.
class StreamEditorControlWidget : public QWidget {
    Q_OBJECT
public:
    StreamEditorControlWidget(std::shared_ptr<StreamItemSequence_UI> sequence,
                              std::shared_ptr<StreamSharedData> sharedData, int rows);
    ~StreamEditorControlWidget() override;

    std::shared_ptr<StreamSharedData> m_sharedData;
    std::shared_ptr<StreamItemSequence_UI> m_sequence;
    int m_selected = 0;
    QString m_iconOn = ":Images/79.png";
    QString m_iconOff = ":Images/20.png";
    QString m_iconLocked = ":Images/Unlock.png";
    QString m_iconUnlocked = ":Images/Open lock.png";
    QList<QToolButton*> m_toggleButtons;
    QList<QToolButton*> m_lockButtons;
    QList<ColorLabel*> m_labels;

Q_SIGNALS:
    void changed();

public Q_SLOTS:
    void handleColorLabelMousePressed();
    // Shows the rows of the items with their descriptions, selection and
    // icons; hides the others.
    void resetWidgets();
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
    void layoutRows();
};

}  // namespace Tarnwick
