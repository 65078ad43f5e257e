#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>

class QListWidget;

namespace Tarnwick {

class Program_Merge;

// The "Notes" page: the merge's project notes ("Notes.txt", newest first),
// with a button to add one. The list follows the merge's
// `signal_notes_changed`; it is empty until the first reload.
class NotesWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    explicit NotesWidget(const std::shared_ptr<Program_Merge>& merge);

    std::shared_ptr<Program_Merge> m_merge;
    QListWidget* m_list = nullptr;

public Q_SLOTS:
    void add_note();
    void reload();
};

}  // namespace Tarnwick
