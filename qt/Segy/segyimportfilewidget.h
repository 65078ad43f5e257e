#pragma once

// Page 1 of the SEG-Y import wizard: the SEG-Y files, the header map and the
// sort order, written into the wizard's shared record ("Files",
// "Dictionary", "radAppSort", "radUserSort", "comboUserSort" and the marine
// station binning keys). It does not let the user go on without a file,
// with a header map that lacks the pre-stack entries, or, with the stations
// binned, with a shift or bin size the import cannot take.

#include <QWizardPage>

#include <QString>

#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace Tarnwick {

class DataStore;
class FileSelectorWidget_Grid;
class MultiSegyFileSelectionWidget;

class SegyImportFileWidget : public QWizardPage {
    Q_OBJECT
public:
    explicit SegyImportFileWidget(const std::shared_ptr<DataStore>& record);

    // Refuses listed files that the scan marked "NOT VALID!!!!" (named in
    // the message), then an empty list and a header map without the
    // pre-stack entries.
    bool validatePage() override;
    QString invalidFiles() const;

    std::shared_ptr<DataStore> m_record;
    FileSelectorWidget_Grid* m_dictionary = nullptr;
    // The header map last checked when chosen: a map that cannot serve is
    // said once, as soon as it is chosen.
    std::string m_checkedMap;
    QRadioButton* m_radAppSort = nullptr;
    QRadioButton* m_radUserSort = nullptr;
    QComboBox* m_comboUserSort = nullptr;
    QCheckBox* m_chkMarine = nullptr;
    QLineEdit* m_leMarineShift = nullptr;
    QLineEdit* m_leMarineBinSize = nullptr;
    MultiSegyFileSelectionWidget* m_files = nullptr;

public Q_SLOTS:
    void handle_change();
    void handle_change(QWidget* sender);
    void handle_dictionary();
};

// The page layout the three pages share: the controls' column at the left
// of a splitter, a help page at the right. The left column is returned.
class BoxLayoutWidget;
BoxLayoutWidget* segyImportPageLayout(QWizardPage* page, const QString& helpHtml);

}  // namespace Tarnwick
