#pragma once

#include "qt/AANS/tomoprofilewidget.h"

#include <memory>
#include <string>

class QCheckBox;
class QLineEdit;
class QTabWidget;

namespace Tarnwick {

class AANS_Model;
class AANS_Profile;
class AANS_Profile_RayShooter;
class MouseClickUIH;
class PR_SimpleCurve;
class Table;

// The section of an AANS model along the merge's profile line (the "Profile"
// tab of the model window): three sections of model attributes, the
// model's intermediate datum, the delay-time overlays, a fan of rays traced
// through the section and, on its second tab, the rays' properties
// tabulated and cross-plotted. A line too long for a profile is reported
// once: the window remembers it and does not build it again.
class AANS_ProfileWidget : public TomoProfileWidget {
    Q_OBJECT
public:
    AANS_ProfileWidget(const std::shared_ptr<Program_Merge>& merge, const std::string& modelName);
    ~AANS_ProfileWidget() override;

    bool m_constructing = true;
    std::string m_modelName;
    std::shared_ptr<AANS_Model> m_model;
    std::shared_ptr<AANS_Profile> m_profile;
    std::shared_ptr<AANS_Profile_RayShooter> m_rayShooter;
    QTabWidget* m_rightTabs = nullptr;

    QCheckBox* m_chkIntermediateDatum = nullptr;
    QCheckBox* m_chkGridLines = nullptr;
    QCheckBox* m_chkDrawLocations = nullptr;
    QCheckBox* m_chkDrawAboveSurface = nullptr;
    QCheckBox* m_chkFixedAxis = nullptr;
    QLineEdit* m_leRayIncrement = nullptr;
    QLineEdit* m_leLineWidth = nullptr;
    QLineEdit* m_leTimeStep = nullptr;
    std::shared_ptr<PR_SimpleCurve> m_datumCurve;

    std::vector<QCheckBox*> m_logScale;
    std::vector<QCheckBox*> m_shootRays;
    std::vector<std::shared_ptr<MouseClickUIH>> m_mouseClicks;
    // The rays drawn in each section by the last reload.
    std::vector<int> m_raysDrawn;

    Painter_CompositeWidget* m_rayPlot = nullptr;
    ComboStringList* m_comboRayX = nullptr;
    ComboStringList* m_comboRayY = nullptr;
    ComboStringList* m_comboRayColor = nullptr;
    std::shared_ptr<Table> m_rayTable;

    // A line whose profile could not be laid (reported once).
    bool m_hasFailedLine = false;
    double m_failedLine[4] = {0.0, 0.0, 0.0, 0.0};

Q_SIGNALS:
    void profileChanged();

public Q_SLOTS:
    void reload() override;
    void handleTabWidget(int index);
    void reload_ray_details();
    void reloadCombo();
    void handleLineSegmentChanged(double x1, double y1, double x2, double y2);
    void handleUIH_MouseClick(UIH* sender);
    void printDetails();

protected:
    bool cursorReady() override;
    void cursorSet(double distance, double elevation) override;
    double cursorDepth() override;
    double cursorValue(const std::string& attribute) override;

private:
    // Fills the profile along the line and loads it into the ray shooter;
    // false when the line cannot be laid (now or before).
    bool buildProfile();
    void drawSection(size_t panel, double shotElevation);
    double readTimeStep();
    double readIncrement();
};

}  // namespace Tarnwick
