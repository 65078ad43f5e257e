#pragma once

#include "qt/AANS/tomopickqcwidget.h"

#include <memory>

class QCheckBox;

namespace Tarnwick {

class AANS_Model;
class Program_Merge;

// Predicted against picked first breaks of an AANS model (the "Pick QC" tab
// of the model window), with the model's low-offset analysis as an option.
// A pick version the gather lacks falls back to "Pick_User".
class AANS_PickQCWidget : public TomoPickQCWidget {
    Q_OBJECT
public:
    AANS_PickQCWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<AANS_Model>& model);
    ~AANS_PickQCWidget() override;

    std::shared_ptr<AANS_Model> m_model;
    QCheckBox* m_chkLowOffset = nullptr;

protected:
    int addKindRows(GridLayoutWidget* grid, int row) override;
    void predict(const std::shared_ptr<Gather>& gather) override;
    bool acceptDisplay(std::string& pickColumn) override;
};

}  // namespace Tarnwick
