#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <vector>

class QCheckBox;
class QLineEdit;

namespace Tarnwick {

class ComboStringList;
class Gather;
class KeyClickUIH;
class MouseMoveUIH;
class Painter_ColumnWidgets;
class PolyLineUIH;
class PR_Wiggles;
class SVCW_SharedData;
class UIH;

// The controls of a profile panel's line row: the line edit and the "Move"
// and "Click" boxes.
struct SVCW_LineRow {
    QLineEdit* edit = nullptr;
    QCheckBox* move = nullptr;
    QCheckBox* click = nullptr;
};

// One column of the side-by-side panel: the profile of the panel's line in
// the volume chosen in the column's header, drawn as wiggles.
class SVCW_ProfileSideBySideWidget_Column : public QObject {
    Q_OBJECT
public:
    SVCW_ProfileSideBySideWidget_Column(int index, bool inlineMode, std::shared_ptr<SVCW_SharedData> project,
                                        Painter_ColumnWidgets* row);
    ~SVCW_ProfileSideBySideWidget_Column() override;

    int m_index;
    bool m_inlineMode;
    std::shared_ptr<SVCW_SharedData> m_project;
    Painter_ColumnWidgets* m_row;
    ComboStringList* m_combo = nullptr;
    int32_t m_line = 0;
    std::shared_ptr<Gather> m_gather;
    int32_t m_loadedLine = -9999;
    std::shared_ptr<PR_Wiggles> m_wiggles;
    std::shared_ptr<KeyClickUIH> m_keyClick;
    std::shared_ptr<MouseMoveUIH> m_mouseMove;
    std::shared_ptr<PolyLineUIH> m_polyLine;
    bool m_loading = true;

Q_SIGNALS:
    void move_next();
    void move_prior();

public Q_SLOTS:
    void handle_combo_volume();
    void reload_combo_volume();
    void reload_plot();
    void reload_gather();
    void handleKeyClick(UIH* sender);
    void handleMouseMove(UIH* sender);
    void handlePolyLine_Left(UIH* sender);
};

// One inline (or crossline) of several of the project's volumes side by
// side, one column per volume choice, under one time axis and one vertical
// zoom. A panel on the window's tabs (`m_broadcast`) publishes its line as
// the project's selected line (codes 0 and 1); with "Move" it follows the
// cursor of other panels (code 2). "New window" opens a copy of its own.
// GUI thread only.
class SVCW_ProfileSideBySideWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    SVCW_ProfileSideBySideWidget(std::shared_ptr<SVCW_SharedData> project, int32_t columns, bool inlineKind,
                                 bool publishLine);
    ~SVCW_ProfileSideBySideWidget() override;

    // ---- pieces the profile panels share ----
    // The line row: "Inline"/"Crossline", the line edit ("3333", Return to
    // the receiver's `handle_text()`), prior and next buttons
    // (`move_prior()`, `move_next()`), "Move" and "Click".
    static SVCW_LineRow build_line_row(BoxLayoutWidget* row, bool inlineMode, QObject* receiver, int editWidth);
    // The cursor at (line, rounded x) of an inline profile (the reverse of a
    // crossline profile) and time y; code 2.
    static void report_cursor(SVCW_SharedData& project, bool inlineMode, int32_t line, double x, double y);
    // The panel in a window of its own, titled as the source's window.
    static void show_in_window(QWidget* panel, QWidget* source);

    std::shared_ptr<SVCW_SharedData> m_project;
    bool m_inlineMode = true;
    bool m_broadcast = false;
    int32_t m_line = 3333;
    int32_t m_columnCount = 1;
    bool m_unzoomPending = true;
    bool m_loading = true;
    Painter_ColumnWidgets* m_row = nullptr;
    std::vector<std::shared_ptr<SVCW_ProfileSideBySideWidget_Column>> m_columns;
    SVCW_LineRow m_lineRow;
    ComboStringList* m_comboColumns = nullptr;

public Q_SLOTS:
    void force_layout();
    void handle_column_count();
    void handle_message(int code);
    void handle_selected();
    void new_window();
    void handle_text();
    void move_next();
    void move_prior();
};

}  // namespace Tarnwick
