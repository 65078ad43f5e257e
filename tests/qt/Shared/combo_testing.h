#pragma once

// The list a combo box offers, as the user reads it.

#include <QComboBox>
#include <QStringList>

namespace Tarnwick::Test {

// The item texts in order; none for a missing combo box.
inline QStringList items(const QComboBox* combo)
{
    QStringList out;
    for (int i = 0; combo && i < combo->count(); ++i) out << combo->itemText(i);
    return out;
}

}  // namespace Tarnwick::Test
