/*
 * Offers two sets of radio buttons, one for the storage method and one for how files map to
 * datasets and merges, and mirrors them into the shared record as "1" or "0" strings.
 * Construction, page entry and the change slots all end in validatePage, which writes the five
 * keys together. Page entry first resets the mapping to suit the number of files that the file
 * page has put under "Files".
 */
#include "qt/Segy/segyimportdatasetwidget.h"

#include "data/Shared/datastore.h"
#include "data/Shared/htmlpage.h"
#include "qt/Segy/segyimportfilewidget.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"

#include <QRadioButton>

namespace Tarnwick {

SegyImportDatasetWidget::SegyImportDatasetWidget(const std::shared_ptr<DataStore>& record) : m_record(record)
{
    setTitle("Dataset and Merge creation options");
    BoxLayoutWidget* left = segyImportPageLayout(this, help_dataset_storage_page());
    GridLayoutWidget* storage = left->addGridLayoutWidget(0, 3, 3);
    storage->addWidget(ColorLabel::create("Dataset storage method"), 0, 1);
    m_radMethodBinary = storage->addRadioButton("Standard Velmora binary files", 1, 1, this, SLOT(handle_change()));
    m_radMethodSqlite =
        storage->addRadioButton("SQlite database (smaller surveys)", 2, 1, this, SLOT(handle_change()));
    m_radMethodBinary->setChecked(true);
    left->addSpacing(40);
    GridLayoutWidget* creation = left->addGridLayoutWidget(0, 3, 3);
    creation->addWidget(ColorLabel::create("Dataset / merge creation options"), 0, 1);
    m_radOneD_OneM = creation->addRadioButton(
        "Combine all segy data into a single Dataset/Merge (Cardovane approach)", 1, 1, this, SLOT(handle_change()));
    m_radMultiD_OneM = creation->addRadioButton("Create one Dataset for each SEGY file, combine into single Merge", 2,
                                                1, this, SLOT(handle_change()));
    m_radMultiD_MultiM = creation->addRadioButton("Create one Dataset and one Merge for each SEGY file", 3, 1, this,
                                                  SLOT(handle_change()));
    m_radOneD_OneM->setChecked(true);
    left->addSpacing(40);
    left->addStretch(10);
    // The keys exist in the record even before the page is shown. The call comes last because
    // validatePage reads all five buttons.
    validatePage();
}

void SegyImportDatasetWidget::initializePage()
{
    // Runs on entry to the page, so a mapping chosen on an earlier visit is replaced. One file
    // gives the single dataset and merge; two or more give one dataset per file in one merge.
    const bool several = m_record->stringList_get("Files").size() >= 2;
    (several ? m_radMultiD_OneM : m_radOneD_OneM)->setChecked(true);
    // The check above has already moved to a button that stays enabled, so with one file neither
    // disabled choice is left checked.
    m_radMultiD_OneM->setEnabled(several);
    m_radMultiD_MultiM->setEnabled(several);
    validatePage();
}

bool SegyImportDatasetWidget::validatePage()
{
    auto flag = [](QRadioButton* b) { return b->isChecked() ? "1" : "0"; };
    m_record->value_set("radMethodBinary", flag(m_radMethodBinary));
    m_record->value_set("radMethodSqlite", flag(m_radMethodSqlite));
    m_record->value_set("radDataset_OneD_OneM", flag(m_radOneD_OneM));
    m_record->value_set("radDataset_MultiD_OneM", flag(m_radMultiD_OneM));
    m_record->value_set("radDataset_MultiD_MultiM", flag(m_radMultiD_MultiM));
    // Nothing here can be refused: the page only records its state and lets the wizard go on.
    return true;
}

void SegyImportDatasetWidget::handle_change() { validatePage(); }

void SegyImportDatasetWidget::handle_change(QWidget*) { validatePage(); }

}  // namespace Tarnwick
