#include "qt/Segy/segywidget_stackcomparison.h"

#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/grid3d.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace Tarnwick {

SWSC_Entry::SWSC_Entry() : m_segy(std::make_shared<Segy>()), m_grid(std::make_shared<Grid3D>()) {}

SWSC_Entry::~SWSC_Entry() = default;

void SWSC_Entry::set_file(const std::string& path, const std::shared_ptr<SegyDictionary>& dictionary)
{
    m_valid = false;
    m_segy->setFileName(path, false);
    if (m_segy->valid()) label_setText_blue(m_fileLabel, QString::fromStdString(path));
    else label_setText_red(m_fileLabel, "Not a valid SEGY file");
    update_segy(dictionary);
}

void SWSC_Entry::update_segy(const std::shared_ptr<SegyDictionary>& dictionary)
{
    m_valid = false;
    m_grid->m_valid = false;
    m_chkVisible->setEnabled(false);
    m_chkVisible->setChecked(false);
    m_radSelected->setEnabled(false);
    m_statusLabel->clear();
    if (!m_segy->valid() || !dictionary) return;
    m_grid = Grid3D::create_from_segy(m_segy, dictionary);
    if (m_grid->m_valid) label_setText_green(m_statusLabel, "Grid OK");
    else label_setText_red(m_statusLabel, QString::fromStdString(m_grid->m_message));
    m_valid = m_grid->m_valid;
    m_radSelected->setEnabled(m_valid);
    m_chkVisible->setEnabled(m_valid);
    m_chkVisible->setChecked(m_valid);
}

SegyWidget_StackComparison::SegyWidget_StackComparison(const std::shared_ptr<SegyDictionary>& dictionary)
    : QSplitter(Qt::Vertical), m_dictionary(dictionary ? dictionary : std::make_shared<SegyDictionary>())
{
    setObjectName("SegyWidget_StackComparison");
    auto* files = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* top = files->addHBoxLayoutWidget(0, 0, 3);
    top->addPushButton("Rescan SEGY", 0, this, SLOT(rescan()));
    m_dictionaryStatus = top->addColorLabel(" ", 10);
    m_dictionaryStatus->setText(" ");
    auto* grid = files->addGridLayoutWidget(0, 3, 3);
    for (int i = 0; i < kEntryCount; ++i) {
        auto entry = std::make_shared<SWSC_Entry>();
        entry->m_fileLabel = grid->addColorLabel("", i, 0);
        entry->m_statusLabel = grid->addColorLabel("", i, 2);
        label_setText_red(entry->m_statusLabel, "SEGY not valid");
        entry->m_chkVisible = grid->addCheckBox("Visible", i, 3);
        entry->m_chkVisible->setEnabled(false);
        entry->m_radSelected = grid->addRadioButton("Selected", i, 4);
        entry->m_radSelected->setEnabled(false);
        m_entries.push_back(entry);
    }
    for (const auto& [column, stretch] : {std::pair{0, 10}, {1, 0}, {2, 2}, {3, 0}, {4, 0}})
        grid->m_layout->setColumnStretch(column, stretch);
    files->addStretch(10);
    addWidget(files);
}

SegyWidget_StackComparison::~SegyWidget_StackComparison() = default;

void SegyWidget_StackComparison::set_entry_file(int index, const std::string& path)
{
    if (index < 0 || index >= static_cast<int>(m_entries.size())) return;
    m_entries[static_cast<size_t>(index)]->set_file(path, m_dictionary);
}

void SegyWidget_StackComparison::refresh(bool rescan)
{
    if (m_dictionary->isStack()) label_setText_darkgreen(m_dictionaryStatus, "Segy dictionary OK");
    else label_setText_red(m_dictionaryStatus, "Segy dictionary does not have poststack entries");
    if (!rescan) return;
    for (const auto& entry : m_entries) entry->update_segy(m_dictionary);
}

void SegyWidget_StackComparison::rescan() { refresh(true); }

}  // namespace Tarnwick
