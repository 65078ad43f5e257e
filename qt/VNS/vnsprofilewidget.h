#pragma once

#include "qt/AANS/tomoprofilewidget.h"

#include <memory>
#include <string>
#include <vector>

class QCheckBox;

namespace Tarnwick {

class ColorPicker;
class PR_SimpleCurve;
class Program_Merge;
class TomoVNS;
class VNS_Profile_Base;

// The section of a VNS model along the merge's profile line (the "Profile"
// tab of the map window): three sections of model attributes with nodes,
// ray paths and locations on request, two datum curves of the model's
// geometry in colours of their own, and the delay-time overlays. A line
// outside the covered area is refused with a message, once for that line.
class VNSProfileWidget : public TomoProfileWidget {
    Q_OBJECT
public:
    VNSProfileWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<TomoVNS>& model,
                     const std::string& modelName);
    ~VNSProfileWidget() override;

    // The attributes the sections may show, set on the three combos.
    void reloadCombo(const std::vector<std::string>& attributes);
    // "Velocity", then the arrays the profile holds.
    std::vector<std::string> attributeNames() const;

    std::shared_ptr<TomoVNS> m_model;
    std::string m_modelName;
    std::vector<std::string> m_attributeList;
    std::shared_ptr<VNS_Profile_Base> m_profile;
    bool m_refilling = false;
    // The line last refused as outside the covered area.
    std::shared_ptr<Line> m_lineRefused;

    QCheckBox* m_chkGrid = nullptr;
    QCheckBox* m_chkInterpolation = nullptr;
    // Two datum rows: "Show datum", the column, its colour and its curve.
    QCheckBox* m_chkDatum[2] = {nullptr, nullptr};
    ComboStringList* m_comboDatum[2] = {nullptr, nullptr};
    ColorPicker* m_colorDatum[2] = {nullptr, nullptr};
    std::shared_ptr<PR_SimpleCurve> m_datumCurve[2];

    std::vector<QCheckBox*> m_showNodes;
    std::vector<QCheckBox*> m_showPaths;
    std::vector<QCheckBox*> m_logScale;
    std::vector<QCheckBox*> m_showLocations;
    std::vector<QCheckBox*> m_fixedAxis;

public Q_SLOTS:
    void reloadCombo();
    void reloadCombos();
    void reload() override;

protected:
    bool cursorReady() override;
    void cursorSet(double distance, double elevation) override;
    double cursorDepth() override;
    double cursorValue(const std::string& attribute) override;
};

}  // namespace Tarnwick
