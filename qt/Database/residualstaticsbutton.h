#pragma once

#include <QPushButton>

#include <memory>

namespace Tarnwick {

class Model_Base;
class Program_Merge;

// Sets up a residual statics run on the merge's CMP data: checks that a CMP
// stack can be made (a stacking velocity and a CMP sort), shows the dialog
// "Residual statics generation" with the merge's processing stream
// "ResidualStatics.stream", remembers its values in the merge description's
// child "ResidualStaticsOptions" and starts the batch job
// "CMPResidualStatics" with that record. The model, when given, names
// itself in the record.
class ResidualStaticsButton : public QPushButton {
    Q_OBJECT
public:
    ResidualStaticsButton(const QString& text, const std::shared_ptr<Program_Merge>& merge,
                          const std::shared_ptr<Model_Base>& model);
    ~ResidualStaticsButton() override;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Model_Base> m_model;

public Q_SLOTS:
    void compute_residual_statics();
};

}  // namespace Tarnwick
