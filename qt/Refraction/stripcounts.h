#pragma once

#include <QComboBox>
#include <QStringList>

#include <vector>

namespace Tarnwick {

// The header and footer strips of the picking windows: a count chosen in a
// combo box shows that many strips from the top of the list.

inline void fillCountCombo(QComboBox* combo, const QStringList& items, int index)
{
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(index);
}

// Shows the first `count` strips of the list and hides the others.
template <typename Strip>
void showFirstStrips(const std::vector<Strip*>& strips, int count)
{
    for (size_t i = 0; i < strips.size(); ++i) strips[i]->setVisible(static_cast<int>(i) < count);
}

}  // namespace Tarnwick
