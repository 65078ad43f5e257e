#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>

class QComboBox;
class QListWidget;

namespace Tarnwick {

class FileSelectorWidget_Grid;
class Grid3D;
class SimpleTableWidget;

// Checks a four-corner grid file ("inline,crossline,X,Y" lines): shows the
// file's lines and the corner table of the grid fitted to them. The grid
// stays with the panel.
class AsciiGridImportWidget : public GroupBoxLayoutWidget {
    Q_OBJECT
public:
    AsciiGridImportWidget();
    ~AsciiGridImportWidget() override;

    std::shared_ptr<Grid3D> m_grid;
    bool m_loading = true;
    FileSelectorWidget_Grid* m_file = nullptr;
    // "comma" (0) or "space" (1).
    QComboBox* m_comboSeparator = nullptr;
    QListWidget* m_listLines = nullptr;
    SimpleTableWidget* m_tableCorners = nullptr;

public Q_SLOTS:
    // Both reread the file with the chosen separator.
    void update();
    void handleCombo(int index);
};

}  // namespace Tarnwick
