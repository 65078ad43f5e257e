#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>

namespace Tarnwick {

class ComboStringList;
class Program_Merge;
class SWI_Inversion_Results_Collection;
class SWI_Model;

// Two rows that choose a surface-wave model of a merge ("SWI model") and one
// stored inversion of it ("Inversion"), for the import dialogs of other
// windows: they add their own rows from `m_next_row` on and read
// `m_model` and `m_collection` after OK. Every change opens the model, or
// reads the collection, from disk again and ends with `changed()`. GUI
// thread only.
class SWI_SelectInversionWidget : public GridLayoutWidget {
    Q_OBJECT
public:
    explicit SWI_SelectInversionWidget(const std::shared_ptr<Program_Merge>& merge);
    ~SWI_SelectInversionWidget() override;

    std::shared_ptr<Program_Merge> m_merge;
    ComboStringList* m_model_list = nullptr;
    ComboStringList* m_inversion_list = nullptr;
    // The selection; null when there is none, or when the chosen model is
    // damaged (said in the widget).
    std::shared_ptr<SWI_Model> m_model;
    std::shared_ptr<SWI_Inversion_Results_Collection> m_collection;
    // The first grid row free for the caller's own controls.
    int m_next_row = 0;

Q_SIGNALS:
    void changed();

public Q_SLOTS:
    void reload_model();
    void handle_model();
    void handle_irc();

private:
    bool m_guard = true;
    QLabel* m_damage = nullptr;
};

}  // namespace Tarnwick
