#pragma once

#include <QComboBox>
#include <QStringList>
#include <QWidget>

#include <vector>

class QRadioButton;

#include <string>

namespace Tarnwick {

class DataStore;
class Program_Merge;

// A combo box of strings that its owner refills often (model, column and
// version lists). `currentChanged()` follows the user's choices and the
// owner's plain QComboBox calls, but not `setStrings` and `selectText`.
class ComboStringList : public QComboBox {
    Q_OBJECT
public:
    explicit ComboStringList(QWidget* parent = nullptr);
    explicit ComboStringList(const QStringList& items, QWidget* parent = nullptr);

    // Refills the list, keeping the current text current where the new list
    // holds it exactly, else making the first item current. Silent.
    void setStrings(const QStringList& items);
    // Makes the first item equal to the text (ignoring case) current; on an
    // editable combo a text no item holds becomes its current text. An empty
    // text does nothing. Silent.
    void selectText(const QString& text);
    // Restores a stored choice: the item equal to `stored` (ignoring case)
    // becomes current. A stored name the list does not hold is never
    // replaced by another: it stays shown, first and current, as
    // "<name> (missing)" in red, and `missingChoice()` names it until the
    // user chooses a listed item (the shown name then leaves the list) or a
    // refill lists it (it is chosen then). An empty name does nothing.
    // Silent. Owners read `chosenText()` and apply or run nothing while a
    // choice is missing.
    void restoreChoice(const QString& stored);
    // The stored name shown as missing; empty while a listed item is chosen.
    const QString& missingChoice() const { return m_missing; }
    // The chosen item's text; empty while the choice is missing.
    QString chosenText() const;

    // An editable list is at least as wide as its current text needs (a
    // preferred name shown while the list is still empty, say), so that the
    // text is never cut; otherwise QComboBox's own hints.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    bool m_reloading = false;

Q_SIGNALS:
    void currentChanged();

public Q_SLOTS:
    void handleCurrChanged(int index);

private:
    // Shows `m_missing` as the first, current item.
    void showMissing();
    QString m_missing;
};

// A row of mutually exclusive radio buttons, one per text, the first checked.
// A click on any button, checked already or not, emits `currentChanged()`.
class RadioBox : public QWidget {
    Q_OBJECT
public:
    explicit RadioBox(const QStringList& items, QWidget* parent = nullptr);

    // The first checked button's index, -1 when none is checked.
    int currentIndex() const;
    // Its text, empty when none is checked.
    QString currentText() const;

    std::vector<QRadioButton*> m_buttons;

Q_SIGNALS:
    void currentChanged();

public Q_SLOTS:
    void handle();
};

// The one way a list restores a choice stored in a record: the value
// under `key` as ComboStringList::restoreChoice restores it; without the key
// (nothing stored yet) `fallback` is selected as selectText does. Silent.
void comboChoice_load(ComboStringList* combo, DataStore& store, const std::string& key,
                      const QString& fallback = QString());
// Stores the chosen text under `key`; while the stored choice is shown
// missing nothing is written (the record keeps it) and false.
bool comboChoice_save(const ComboStringList* combo, DataStore& store, const std::string& key);

// OK of the dialog that shows `combo` (a DialogAcceptCheck) refuses while a
// stored choice is shown missing, said under `field`: nothing is run with
// another choice than the stored one until the user chooses.
void checkChoiceOnAccept(ComboStringList* combo, const QString& field);

// Fills a "Pick version" list with the merge's pick columns and makes the
// version current that the merge's dialogs start with
// (`Program_Merge::pick_version_default`, given the dialog's remembered
// choice `preferred`): the one last picked or edited, else one that holds
// picks. Without a merge the list stays as it is. Silent.
void pickVersionList_fill(ComboStringList* list, Program_Merge* merge, const QString& preferred = QString());

}  // namespace Tarnwick
