#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <QMetaType>

namespace Tarnwick {

// A panel of buttons for the tools that work on SEG-Y files alone (the two
// comparisons, the global basemap, the SEG-Y viewer). No window of the
// program places it; it is created by its type.
class FreeToolsWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    Q_INVOKABLE FreeToolsWidget();
    ~FreeToolsWidget() override;

public Q_SLOTS:
    void volume_compare();
    void existing_stack_comparison();
    void new_stack_comparison();
    void global_map();
    void seismic_view();
};

}  // namespace Tarnwick

Q_DECLARE_METATYPE(Tarnwick::FreeToolsWidget*)
