/*
 * Puts a merge's notes in a list with Reload and Add note buttons. add_note() only hands the text
 * to the merge; the list itself is refilled by reload(), run by the button or by the merge's
 * change signal.
 */
#include "qt/MergeManager/noteswidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/retriedsave.h"

#include <QListWidget>
#include <QVBoxLayout>

namespace Tarnwick {

NotesWidget::NotesWidget(const std::shared_ptr<Program_Merge>& merge)
    : BoxLayoutWidget(new QVBoxLayout, 5, 5), m_merge(merge)
{
    setObjectName("NotesWidget");
    auto* row = addHBoxLayoutWidget(0, 3, 3);
    row->addPushButton("Reload", 0, this, SLOT(reload()));
    row->addPushButton("Add note", 0, this, SLOT(add_note()));
    row->addStretch(10);
    m_list = new QListWidget;
    addWidget(m_list, 10);
    if (m_merge) connect(m_merge.get(), &Program_Merge::signal_notes_changed, this, &NotesWidget::reload);
}

void NotesWidget::add_note()
{
    bool ok = false;
    const QString text = AskUser::instance().text(this, "Add project note", "Enter note:", QString(), &ok);
    // A cancelled dialog, an empty text or a missing merge ends here with nothing written.
    if (!ok || text.isEmpty() || !m_merge) return;
    mergeSaveLanded(this, *m_merge, "Note not saved", "notes", m_merge->notes_add(text.toStdString()));
}

void NotesWidget::reload()
{
    // Cleared before the merge test, so a reload without a merge leaves an empty list.
    m_list->clear();
    if (!m_merge) return;
    for (const auto& line : m_merge->notes_text()) m_list->addItem(QString::fromStdString(line));
}

}  // namespace Tarnwick
