#pragma once

// Page 2 of the SEG-Y import wizard: data root, merge name, limits,
// decimation, units, sensor limits and bounding rectangle, written into the
// shared record when the user moves on. A merge name that cannot be a
// folder name is refused.

#include <QWizardPage>

#include <memory>

class QCheckBox;
class QLineEdit;

namespace Tarnwick {

class ComboStringList;
class DataStore;

class SegyImportOptionsWidget : public QWizardPage {
    Q_OBJECT
public:
    explicit SegyImportOptionsWidget(const std::shared_ptr<DataStore>& record);

    bool validatePage() override;

    std::shared_ptr<DataStore> m_record;
    ComboStringList* m_cmbVelmoraData = nullptr;
    QLineEdit* m_leMergeName = nullptr;
    QLineEdit* m_leMaxOffset = nullptr;
    QLineEdit* m_leMaxTime = nullptr;
    QLineEdit* m_leDigi = nullptr;
    QLineEdit* m_leDelay = nullptr;
    ComboStringList* m_comboDecimate = nullptr;
    QLineEdit* m_leDecimate = nullptr;
    QLineEdit* m_leSize = nullptr;
    ComboStringList* m_cmbUnits = nullptr;
    QCheckBox* m_chkSensor = nullptr;
    QLineEdit* m_leMinSensor = nullptr;
    QLineEdit* m_leMaxSensor = nullptr;
    QCheckBox* m_chkBoundingRectangle = nullptr;
    QLineEdit* m_leBoundingRectangle[4] = {nullptr, nullptr, nullptr, nullptr};

public Q_SLOTS:
    void handle_change() {}
    void handle_change(QWidget*) {}
};

}  // namespace Tarnwick
