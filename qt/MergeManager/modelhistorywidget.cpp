/*
 * Lists the model folders of one merge and shows the history text of the chosen model. Control
 * runs down a chain: setMerge() fixes the merge folder and calls handle_type_combo(), which lists
 * the models of the selected kind and calls handle_model_combo(), which reads the file. m_valid
 * stops the chain when there is no usable merge, and m_busy stops the slots from running while the
 * selectors are being filled.
 */
#include "qt/MergeManager/modelhistorywidget.h"

#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"

#include <QBoxLayout>
#include <QListWidget>

#include <vector>

namespace Tarnwick {

namespace {

// The model-kind folders of a merge, by the kind selector's index.
constexpr const char* kKindFolders[] = {"DelayTime", "VNS", "AANS"};

}  // namespace

ModelHistoryWidget::ModelHistoryWidget() : BoxLayoutWidget(new QVBoxLayout, 3, 3)
{
    // Filling the kind selector below can trigger handle_type_combo() while m_list is still null;
    // the flag makes the slot return before it touches the list.
    m_busy = true;
    BoxLayoutWidget* row = addHBoxLayoutWidget(0, 3, 3);
    m_status = row->addColorLabel(QString(), 10, Qt::AlignCenter);
    m_kindCombo = row->addComboStringList(2, this, SLOT(handle_type_combo()));
    m_kindCombo->setStrings({"Delay time models", "VNS tomography models", "AANS tomography models"});
    m_modelCombo = row->addComboStringList(3, this, SLOT(handle_model_combo()));
    row->addPushButton("Reload", 0, this, SLOT(handle_type_combo()));
    m_list = new QListWidget;
    addWidget(m_list, 10);
    label_setText_red(m_status, "Please select a Merge in the above table");
    Tools_Qt::adjustFontSize(this, -1, true);
    m_busy = false;
}

void ModelHistoryWidget::setMerge(const DataRoot& root, const std::string& merge)
{
    // Cleared before the folder test, so after a failed test both slots only empty the list
    // instead of reading the previous merge's folder.
    m_valid = false;
    m_list->clear();
    m_root = root;
    m_mergeName = merge;
    // Asking through the merge-path functions would create the folder of a
    // merge that is not there.
    m_mergePath = VelmoraAppData::merge_path_existing(root, merge);
    if (!VelmoraFileSystem::instance().dir_exists(m_mergePath)) {
        label_setText_red(m_status, "Merge path not valid");
        return;
    }
    // The label names the data root and the merge, as "<root>/<merge>".
    label_setText_blue(m_status,
                       QStringLiteral("%1/%2").arg(QString::fromStdString(root.text()), QString::fromStdString(merge))
                           .toHtmlEscaped());
    m_busy = false;
    m_valid = true;
    handle_type_combo();
}

void ModelHistoryWidget::handle_type_combo()
{
    if (m_busy) return;
    m_list->clear();
    if (!m_valid) return;
    // Refilling the model selector can trigger handle_model_combo() at each step. The flag holds
    // that back, and the single call at the end reads the history once.
    m_busy = true;
    m_modelCombo->setStrings({});
    const int kind = m_kindCombo->currentIndex();
    // Index 1 gives "VNS"; an index outside 0 to 2, such as -1 for no selection, falls back to
    // "DelayTime" and keeps the array access in range.
    m_kindFolder = m_mergePath.child(kKindFolders[kind >= 0 && kind < 3 ? kind : 0]);
    std::vector<std::string> models;
    VelmoraFileSystem::instance().dir_list(m_kindFolder, models);
    // Only a folder whose name a path below the root can hold is a model.
    QStringList names;
    for (const std::string& name : models)
        if (path_name_stored(name)) names << QString::fromStdString(name);
    m_modelCombo->setStrings(names);
    // The first model is selected after every refill, so Reload or a change of kind drops the
    // earlier choice; -1 means no models.
    m_modelCombo->setCurrentIndex(names.isEmpty() ? -1 : 0);
    m_busy = false;
    handle_model_combo();
}

void ModelHistoryWidget::handle_model_combo()
{
    if (m_busy) return;
    m_list->clear();
    if (!m_valid || m_modelCombo->count() == 0) return;
    const RootPath file = m_kindFolder.child(m_modelCombo->currentText().toStdString(), "History.txt");
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // A model folder without a history file leaves the list empty and raises no message.
    if (!fs.file_exists(file)) return;
    std::vector<std::string> lines;
    fs.text_read(file, lines, true);
    for (const std::string& line : lines) m_list->addItem(QString::fromStdString(line));
}

}  // namespace Tarnwick
