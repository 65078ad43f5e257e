#pragma once

// Which first-break pick columns a wiggle display draws, in which colour and
// size, and whether the symbols are filled; stored in the window's option
// record and applied to its wiggle renderable. Optionally shows how each pick
// name translates into the sibling product's column name.

#include "qt/Shared/boxlayoutwidget.h"

#include <QColor>

#include <memory>
#include <set>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace Tarnwick {

class ColorPicker;
class DataStore;
class PR_Wiggles;

class PickDisplayWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    PickDisplayWidget(const std::vector<std::string>& pickNames, bool extraStretch, bool showTranslation);

    void build(const std::vector<std::string>& names, bool trailingStretch);
    void addEntry(const std::string& name, const QColor& colour, bool visible);
    // Rows for the names not yet shown (exact comparison), red and visible.
    void addNames(const std::vector<std::string>& names);
    void clear();
    void setPickVisible(const std::string& name, bool on);
    void loadOptions(const std::shared_ptr<DataStore>& record);
    void saveOptions(const std::shared_ptr<DataStore>& record);
    // Nothing without a renderable or without a gather on it.
    void applyToWiggles(const std::string& table, const std::shared_ptr<PR_Wiggles>& wiggles, bool clearFirst,
                        const std::set<std::string>& alwaysShown);
    void applyToTraceWiggles(const std::shared_ptr<PR_Wiggles>& wiggles, bool clearFirst,
                             const std::set<std::string>& alwaysShown);

    // The row colours by row index modulo 6.
    static QColor rowColour(int row);

    bool m_building = false;
    QCheckBox* m_fillSolid = nullptr;
    GridLayoutWidget* m_rows = nullptr;
    int m_rowCount = 0;
    std::vector<std::string> m_names;
    std::vector<ColorPicker*> m_pickers;
    std::vector<QLabel*> m_labels;
    std::vector<QCheckBox*> m_visible;
    std::vector<QLineEdit*> m_sizes;

Q_SIGNALS:
    void changed();

public Q_SLOTS:
    void turnAllOff();
    void turnAllOn();
    void handleModified();

private:
    void setAll(bool on);
};

}  // namespace Tarnwick
