#pragma once

#include "qt/Stream/streamitem_ui.h"

#include <vector>

class QLineEdit;

namespace Tarnwick {

class Database_ColumnWidget;

// Editor of `Stream_Synthetic`: the layered refraction model, its noise and
// the sampling. Line edits are shown within their read limits and stored as
// typed; `handleChange` only announces the edit (the stream editor applies).
class Stream_UI_Synthetic : public StreamItem_UI {
    Q_OBJECT
public:
    Stream_UI_Synthetic(std::shared_ptr<StreamSharedData> sharedData, std::shared_ptr<DataStore> options);
    std::shared_ptr<StreamItem_UI> create(const std::shared_ptr<DataStore>& options) override;
    void refreshFromGather() override;
    void applyToItem() override;
    QWidget* editorWidget() override;
    std::string className() const override { return "Stream_UI_Synthetic"; }

    QLineEdit* m_leV0 = nullptr;
    QLineEdit* m_leV1 = nullptr;
    QLineEdit* m_leV2 = nullptr;
    QLineEdit* m_leV3 = nullptr;
    QLineEdit* m_leZ1 = nullptr;
    QLineEdit* m_leZ2 = nullptr;
    QLineEdit* m_leZ3 = nullptr;
    QLineEdit* m_leNoiseAtMinOff = nullptr;
    QLineEdit* m_leNoiseAtMaxOff = nullptr;
    QLineEdit* m_leNoiseMaxOff = nullptr;
    QLineEdit* m_leNS = nullptr;
    QLineEdit* m_leDigi = nullptr;
    QLineEdit* m_leFreq = nullptr;

};

// Editor of `Stream_Synthetic_NMO`: stretch mute, noise, sampling, a fixed
// number of events (3..8, read when the panel is built) and the statics
// column applied to the gather. Without a merge there is no column selector
// and the column keys are left as stored.
class Stream_UI_Synthetic_NMO : public StreamItem_UI {
    Q_OBJECT
public:
    Stream_UI_Synthetic_NMO(std::shared_ptr<StreamSharedData> sharedData, std::shared_ptr<DataStore> options);
    std::shared_ptr<StreamItem_UI> create(const std::shared_ptr<DataStore>& options) override;
    void refreshFromGather() override;
    void applyToItem() override;
    QWidget* editorWidget() override;
    std::string className() const override { return "Stream_UI_Synthetic_NMO"; }

    QLineEdit* m_le_stretch = nullptr;
    QLineEdit* m_le_noise = nullptr;
    QLineEdit* m_leNS = nullptr;
    QLineEdit* m_leDigi = nullptr;
    QLineEdit* m_leFreq = nullptr;
    std::vector<QLineEdit*> m_list_le_v;
    std::vector<QLineEdit*> m_list_le_t;
    Database_ColumnWidget* m_columnSelector = nullptr;

};

// Editor of `Stream_SyntheticTrainingData`: no options.
class Stream_UI_Synthetic_TrainingData : public StreamItem_UI {
    Q_OBJECT
public:
    Stream_UI_Synthetic_TrainingData(std::shared_ptr<StreamSharedData> sharedData,
                                     std::shared_ptr<DataStore> options);
    std::shared_ptr<StreamItem_UI> create(const std::shared_ptr<DataStore>& options) override;
    void refreshFromGather() override;
    void applyToItem() override;
    QWidget* editorWidget() override;
    std::string className() const override { return "Stream_UI_Synthetic_TrainingData"; }

};

}  // namespace Tarnwick
