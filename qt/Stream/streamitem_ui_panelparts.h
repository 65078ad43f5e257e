#pragma once

// The parts the stream item editors build their panels from. Each part shows
// the value stored in the editor's options (its default when none is stored)
// and sends its changes to the slot it is given, or to the editor's
// `handleEditor`. Only the editors' own sources include this.

#include "data/Gather/stream.h"
#include "data/Shared/datastore.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/sliderparameter.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Stream/streamitem_ui.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QStringList>
#include <QVBoxLayout>

#include <string>

namespace Tarnwick {
namespace StreamPanelParts {

// The panel frame the editors start from.
inline BoxLayoutWidget* makePanel() { return new BoxLayoutWidget(new QVBoxLayout, 2, 2); }

inline QString text(DataStore& options, const std::string& key, const std::string& defaultText)
{
    return QString::fromStdString(options.value_get(key, defaultText));
}

inline void setText(DataStore& o, const std::string& key, QLineEdit* edit)
{
    o.value_set(key, edit->text().toStdString());
}

// The pick names of the editor's stream.
inline QStringList pickNames(const StreamItem_UI* editor)
{
    return Tools_Qt::toStringList(editor->m_sharedData->pickNames());
}

inline void refillPicks(const StreamItem_UI* editor, std::initializer_list<ComboStringList*> combos)
{
    const QStringList names = pickNames(editor);
    for (ComboStringList* combo : combos) combo->setStrings(names);
}

// A pick-name list over the stream's names with the stored name chosen (the
// first name stays when none matches), applying at once unless told not to.
inline ComboStringList* addPickCombo(GridLayoutHelpers* grid, const QString& label, int row, StreamItem_UI* editor,
                                     const std::string& key, const char* defaultName, bool applies = true)
{
    ComboStringList* combo = grid->addLabeledComboStringList(label, row);
    combo->setStrings(pickNames(editor));
    combo->selectText(text(*editor->m_options, key, defaultName));
    if (applies) QObject::connect(combo, SIGNAL(currentChanged()), editor, SLOT(handleEditor()));
    return combo;
}

// The pick event list ("PickEvent"), applying at once.
inline ComboStringList* addEventCombo(GridLayoutHelpers* grid, const QString& label, int row, StreamItem_UI* editor,
                                      const QStringList& events)
{
    ComboStringList* combo = grid->addLabeledComboStringList(label, row);
    combo->setStrings(events);
    combo->selectText(text(*editor->m_options, "PickEvent", editor->defaultPickEvent()));
    QObject::connect(combo, SIGNAL(currentChanged()), editor, SLOT(handleEditor()));
    return combo;
}

inline QLineEdit* addEdit(GridLayoutHelpers* grid, const QString& label, int row, StreamItem_UI* editor,
                          const std::string& key, const char* defaultText, const char* slot)
{
    return grid->addLabeledLineEdit(label, text(*editor->m_options, key, defaultText), row, editor, slot);
}

// A number field that its item reads with a lower end `gap` above the
// number of `start` (whose check is made first): refused below that end,
// which `what` names. The range checks of both come before.
inline void checkAtLeastAbove(QLineEdit* end, const QString& field, QLineEdit* start, double gap, const QString& what)
{
    checkAtLeastOnAccept(end, field, [start, gap] { return acceptedNumber(start) + gap; }, what);
}

// A check box in the grid's second column, unchecked when nothing is stored.
inline QCheckBox* addCheck(GridLayoutHelpers* grid, const QString& label, int row, StreamItem_UI* editor,
                           const std::string& key, const char* slot)
{
    const bool on = editor->m_options->value_get_bool(key, false);
    QCheckBox* check = grid->addCheckBox(label, row, 1, editor, slot);
    check->setChecked(on);
    return check;
}

// A check box on its own row of the box, unchecked when nothing is stored.
inline QCheckBox* addCheck(BoxLayoutHelpers* box, const QString& label, StreamItem_UI* editor,
                           const std::string& key, const char* slot)
{
    const bool on = editor->m_options->value_get_bool(key, false);
    QCheckBox* check = box->addCheckBox(label, 0, editor, slot);
    check->setChecked(on);
    return check;
}

// A slider built with its own value and range, then set to the stored value,
// its changes to the editor's `handleSlider`.
template <class Editor>
SliderParameter_Double* addSlider(BoxLayoutHelpers* box, Editor* editor, const QString& title, double built,
                                  double minimum, double maximum, double stored)
{
    auto* slider = new SliderParameter_Double(title, built, minimum, maximum);
    slider->setValue(stored);
    box->addWidget(slider, 0);
    QObject::connect(slider, &SliderParameter_Double::valueChanged, editor, &Editor::handleSlider);
    return slider;
}

inline ColorLabel* addRedNote(BoxLayoutHelpers* box, const QString& note)
{
    ColorLabel* label = box->addColorLabel("", 0, Qt::AlignCenter);
    label_setText_red(label, note);
    return label;
}

}  // namespace StreamPanelParts
}  // namespace Tarnwick
