/*
 * Gives the SEG-Y export step a panel with two file paths and carries them to and from the options
 * record. The panel is built on the first request, filled from the record and returned unchanged
 * afterwards. Applying copies both texts back under the keys they were read from.
 */
#include "qt/Stream/streamitem_ui_segyexport.h"

#include "qt/Stream/streamitem_ui_panelparts.h"

#include "data/Gather/stream_filter.h"
#include "data/Shared/datastore.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/fileselectorwidget.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace Tarnwick {

using namespace StreamPanelParts;

VELMORA_STREAM_EDITOR_MAKE(StreamItem_UI_SegyExport, Stream_SegyExport)

void StreamItem_UI_SegyExport::refreshFromGather() {}

QWidget* StreamItem_UI_SegyExport::editorWidget()
{
    if (m_editor) return m_editor;
    auto* panel = makePanel();
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    m_fs_dict = new FileSelectorWidget_Grid(grid, 0, "SEGY dictionary file", true);
    m_fs_dict->setParent(panel);
    m_fs_segy = new FileSelectorWidget_Grid(grid, 1, "SEGY output file", true);
    m_fs_segy->setParent(panel);
    // Turned off for the output path alone; the dictionary selector keeps the setting it was built
    // with.
    m_fs_segy->m_openFile = false;
    m_fs_dict->m_lePath->setText(QString::fromStdString(m_options->value_get("m_fs_dict", "")));
    m_fs_segy->m_lePath->setText(QString::fromStdString(m_options->value_get("m_fs_segy", "")));
    // Connected after the stored paths are set, so filling the fields does not reach handleEditor.
    connect(m_fs_dict, SIGNAL(valueChanged()), this, SLOT(handleEditor()));
    connect(m_fs_segy, SIGNAL(valueChanged()), this, SLOT(handleEditor()));
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

void StreamItem_UI_SegyExport::applyToItem()
{
    // Before the panel is built both selectors are null, and the record keeps its stored paths.
    if (!m_editor) return;
    m_options->value_set("m_fs_dict", m_fs_dict->text().toStdString());
    m_options->value_set("m_fs_segy", m_fs_segy->text().toStdString());
}

}  // namespace Tarnwick
