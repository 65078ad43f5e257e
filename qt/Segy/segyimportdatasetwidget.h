#pragma once

// Page 3 of the SEG-Y import wizard: the storage method and how files map
// to datasets and merges, written into the shared record from the start and
// after every click.

#include <QWizardPage>

#include <memory>

class QRadioButton;

namespace Tarnwick {

class DataStore;

class SegyImportDatasetWidget : public QWizardPage {
    Q_OBJECT
public:
    explicit SegyImportDatasetWidget(const std::shared_ptr<DataStore>& record);

    // Two or more files: one dataset per file in one merge is chosen, and
    // the per-file choices are offered only then.
    void initializePage() override;
    bool validatePage() override;

    std::shared_ptr<DataStore> m_record;
    QRadioButton* m_radMethodBinary = nullptr;
    QRadioButton* m_radMethodSqlite = nullptr;
    QRadioButton* m_radOneD_OneM = nullptr;
    QRadioButton* m_radMultiD_OneM = nullptr;
    QRadioButton* m_radMultiD_MultiM = nullptr;

public Q_SLOTS:
    void handle_change();
    void handle_change(QWidget* sender);
};

}  // namespace Tarnwick
