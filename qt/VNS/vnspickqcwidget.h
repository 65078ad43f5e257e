#pragma once

#include "qt/AANS/tomopickqcwidget.h"

#include <memory>

class QCheckBox;
class QLineEdit;

namespace Tarnwick {

class Program_Merge;
class TomoVNS;

// Predicted against picked first breaks of a VNS model (the "Pick QC" tab of
// the map window), with the model's HTI terms as an option and a limit on the
// picks predicted and shown (kept evenly over offset). Only traces picked
// between -20 and 20000 ms are shown; a pick version the gather lacks leaves
// the plots empty.
class VNSPickQCWidget : public TomoPickQCWidget {
    Q_OBJECT
public:
    VNSPickQCWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<TomoVNS>& model);
    ~VNSPickQCWidget() override;

    std::shared_ptr<TomoVNS> m_model;
    QCheckBox* m_chkHTI = nullptr;
    QCheckBox* m_chkLimit = nullptr;
    QLineEdit* m_leMaxPicks = nullptr;

protected:
    int addKindRows(GridLayoutWidget* grid, int row) override;
    void reduceFiltered() override;
    void predict(const std::shared_ptr<Gather>& gather) override;
    bool acceptDisplay(std::string& pickColumn) override;
};

}  // namespace Tarnwick
