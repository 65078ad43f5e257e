/*
 * Shows one SQL command in a text box and passes it to the item through the options that editor
 * and item share. Typing alone signals nothing; the button calls handleEditor(), and applyToItem()
 * stores the text.
 */
#include "qt/Stream/streamitem_ui_tracesql.h"

#include "qt/Stream/streamitem_ui_panelparts.h"

#include "data/Gather/stream_tracesql.h"
#include "data/Shared/datastore.h"
#include "qt/Shared/boxlayoutwidget.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace Tarnwick {

using namespace StreamPanelParts;

StreamItem_UI_TraceSQL::StreamItem_UI_TraceSQL(std::shared_ptr<StreamSharedData> sharedData,
                                               std::shared_ptr<DataStore> options)
    : StreamItem_UI(std::move(sharedData), std::move(options))
{
    // The item is made directly, on the same options applyToItem() writes to.
    m_item = std::make_shared<Stream_TraceSQL>(m_sharedData, m_options);
}

std::shared_ptr<StreamItem_UI> StreamItem_UI_TraceSQL::create(const std::shared_ptr<DataStore>& options)
{
    return std::make_shared<StreamItem_UI_TraceSQL>(m_sharedData, options);
}

// Nothing in this panel depends on the headers of the gather.
void StreamItem_UI_TraceSQL::refreshFromGather() {}

QWidget* StreamItem_UI_TraceSQL::editorWidget()
{
    if (m_editor) return m_editor;
    auto* panel = makePanel();
    panel->addLabel("SQL command (SQLite syntax!):", 0, Qt::AlignLeft);
    m_text = new QPlainTextEdit;
    m_text->setPlainText(QString::fromStdString(m_options->value_get("SQL", "")));
    panel->addWidget(m_text, 10);
    panel->addPushButton("Execute SQL command", 0, this, SLOT(handleEditor()));
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

void StreamItem_UI_TraceSQL::applyToItem()
{
    // Until the panel has been built, the stored command is left untouched.
    if (!m_editor || !m_text) return;
    m_options->value_set("SQL", m_text->toPlainText().toStdString());
}

}  // namespace Tarnwick
