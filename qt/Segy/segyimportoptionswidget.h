#pragma once

// Page 2 of the SEG-Y import wizard: data root, merge name, limits,
// decimation, units, sensor limits and bounding rectangle, written into the
// shared record when the user moves on. The sample interval and maximum time
// start from the first listed file's own sampling (the written defaults when
// that file cannot be read), and a line under the controls says when the
// import would resample or cut the traces. A merge name that cannot be a
// folder name, or that names a merge of the chosen data root, is refused,
// and so is a number the import cannot take, on its field.

#include "data/Shared/rootpath.h"

#include <QWizardPage>

#include <memory>
#include <string>

class QCheckBox;
class QLineEdit;

namespace Tarnwick {

class ColorLabel;
class ComboStringList;
class DataStore;

class SegyImportOptionsWidget : public QWizardPage {
    Q_OBJECT
public:
    explicit SegyImportOptionsWidget(const std::shared_ptr<DataStore>& record);

    // The first listed file's sampling into "Sample interval (ms)" and
    // "Maximum time (ms)", when that file is not the one they were taken
    // from already (values typed for the same file stay).
    void initializePage() override;
    bool validatePage() override;
    // What the import does to the sampling of the first file with the
    // values as typed (read as moving on reads them, within the import job's
    // ends); empty when it keeps it.
    QString resampleNote() const;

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
    ColorLabel* m_resampleNote = nullptr;
    // The file the sampling was taken from, and its interval (ms) and trace
    // length (ms); 0 when no file could be read.
    RootPath m_scannedFile;
    double m_fileInterval = 0.0;
    double m_fileLength = 0.0;

public Q_SLOTS:
    void handle_change() {}
    void handle_change(QWidget*) {}
    void handle_sampling();
};

// The checks of the numbers the SEG-Y import job takes, as this page and the
// import dialog of the main window show them: the decimation only while
// `decimation` chooses one.
void checkSegyImportNumbers(QLineEdit* maxOffset, QLineEdit* maxTime, QLineEdit* sampleInterval, QLineEdit* delay,
                            QLineEdit* decimate, const ComboStringList* decimation, QLineEdit* binSize);
// The sensor limits of the import job, asked only while `limited` is ticked.
void checkSegyImportSensors(QLineEdit* minimum, QLineEdit* maximum, const QCheckBox* limited);

}  // namespace Tarnwick
