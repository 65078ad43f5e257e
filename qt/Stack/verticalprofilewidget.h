#pragma once

#include "data/Shared/rootpath.h"

#include <QSplitter>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTableWidget;

namespace Tarnwick {

class ColorPicker;
class ComboStringList;
class KeyClickUIH;
class MouseClickUIH;
class Painter_CompositeWidget;
class PR_Points;
class Program_Merge;
class UIH;
class UpholeSelectionWidget;
class UpholeSurvey;
class VerticalProfile_Collection;

// One source of stored vertical profiles: a model kind, a model of the merge,
// one of the model's profile files ("VerticalProfiles" folder), the colour
// and width of its line, and whether it takes part. Emits `modified` after
// every change that the window must redraw.
class VerticalProfileWidget_Select : public QWidget {
    Q_OBJECT
public:
    VerticalProfileWidget_Select(const std::shared_ptr<Program_Merge>& merge, const QColor& colour);
    ~VerticalProfileWidget_Select() override;

    std::shared_ptr<Program_Merge> m_merge;
    QComboBox* m_kind = nullptr;
    ComboStringList* m_model = nullptr;
    ComboStringList* m_profile = nullptr;
    ColorPicker* m_color = nullptr;
    QLineEdit* m_thickness = nullptr;
    QCheckBox* m_show = nullptr;
    RootPath m_modelFolder;
    RootPath m_profilesFolder;
    std::shared_ptr<VerticalProfile_Collection> m_collection;

Q_SIGNALS:
    void modified();

public Q_SLOTS:
    void setStatus();
    void handleCommon();
    void handleModelType(int index);
    void reloadModels();
    void handleModel();
    void reloadProfiles();
    void handleProfile();
};

// The stored vertical profiles of the merge's models nearest to a point
// chosen on the merge map (click or P key), with the interval velocities of
// the nearest uphole of a survey beside them. GUI thread only.
class VerticalProfileWidget : public QSplitter {
    Q_OBJECT
public:
    static constexpr int kSelectors = 3;
    // Stored profiles this far from the point (map units) or farther are not
    // drawn.
    static constexpr double kMaxDistance = 2000.0;

    explicit VerticalProfileWidget(const std::shared_ptr<Program_Merge>& merge);
    ~VerticalProfileWidget() override;

    std::shared_ptr<Program_Merge> m_merge;
    Painter_CompositeWidget* m_profilePlot = nullptr;
    Painter_CompositeWidget* m_mapPlot = nullptr;
    std::vector<VerticalProfileWidget_Select*> m_selectors;
    double m_x = 0.0;
    double m_y = 0.0;
    std::shared_ptr<PR_Points> m_marker;
    std::shared_ptr<MouseClickUIH> m_clickUIH;
    std::shared_ptr<KeyClickUIH> m_keyUIH;
    UpholeSelectionWidget* m_upholeSelector = nullptr;
    QCheckBox* m_chkUpholes = nullptr;
    QTableWidget* m_upholeTable = nullptr;
    std::shared_ptr<UpholeSurvey> m_survey;

public Q_SLOTS:
    void handleMapClick(double x, double y);
    void handleMapClickUIH(UIH* sender);
    void handleKeyClickUIH(UIH* sender);
    void reloadAll();
    void reloadMapPlot();
    void reloadModels();
    void handleProfile() { reloadAll(); }
    void reloadUpholeDataTable();
    void upholeChanged();
};

}  // namespace Tarnwick
