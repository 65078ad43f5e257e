#pragma once

#include "qt/Stream/streamitem_ui.h"

#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace Tarnwick {

// Editor of `Stream_PatternRecognition_v1`: 28 options in a data-preparation
// box and four tabs. Line edits are stored as typed, check boxes as "1"/"0",
// combos as the chosen index. The phase-1 window and correlation-weight
// controls are enabled by the chosen phase-1 method at each update.
class Stream_PatternRecognition_V1_UI : public StreamItem_UI {
    Q_OBJECT
public:
    Stream_PatternRecognition_V1_UI(std::shared_ptr<StreamSharedData> sharedData, std::shared_ptr<DataStore> options);
    std::shared_ptr<StreamItem_UI> create(const std::shared_ptr<DataStore>& options) override;
    void refreshFromGather() override;
    void applyToItem() override;
    QWidget* editorWidget() override;
    std::string className() const override { return "Stream_PatternRecognition_V1_UI"; }

    bool m_building = false;
    // Data prep options
    QLineEdit* m_leTimeWindowMin = nullptr;
    QLineEdit* m_leTimeWindowMax = nullptr;
    QCheckBox* m_chk_taper = nullptr;
    QCheckBox* m_chkDespiker = nullptr;
    QLineEdit* m_leDespikeRatio = nullptr;
    QComboBox* m_cmbOutput = nullptr;
    // Step 1
    QComboBox* m_cmbMethodPhase1 = nullptr;
    QComboBox* m_cmbNumTraces = nullptr;
    QComboBox* m_cmbNumSamples = nullptr;
    QLineEdit* m_leMaxTime = nullptr;
    QLineEdit* m_leNumTime = nullptr;
    QLineEdit* m_leWC_CorrWindow = nullptr;
    QLineEdit* m_leWC_MaxShift = nullptr;
    QLineEdit* m_leWC_SampleSkip = nullptr;
    QComboBox* m_cmbWC_Loops = nullptr;
    // Step 2
    QLineEdit* m_leMaxAllowedShift = nullptr;
    QLineEdit* m_leCrossCorrWindow = nullptr;
    QLineEdit* m_leMinAllowedCrossCor = nullptr;
    QLineEdit* m_leWeightScalar = nullptr;
    QLineEdit* m_leMinWeight = nullptr;
    QComboBox* m_cmbPathLengthScalar = nullptr;
    QComboBox* m_cmbPhase2Gap = nullptr;
    // Synthetic
    QCheckBox* m_chkSyn = nullptr;
    QLineEdit* m_leSynWave = nullptr;
    QLineEdit* m_leSynAmp = nullptr;
    QLineEdit* m_leSynNoise = nullptr;
    QLineEdit* m_leJitter = nullptr;
    // Iteration
    QComboBox* m_cmbNumIter = nullptr;

public Q_SLOTS:
    void handleCombo(int index);

private:
    struct Text { QLineEdit** edit; const char* key; };
    struct Check { QCheckBox** box; const char* key; };
    struct Combo { QComboBox** combo; const char* key; };
    std::vector<Text> texts();
    std::vector<Check> checks();
    std::vector<Combo> combos();
};

}  // namespace Tarnwick
