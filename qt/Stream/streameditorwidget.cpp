#include "qt/Stream/streameditorwidget.h"

#include "data/Gather/stream.h"
#include "qt/Stream/streamitemsequence_ui.h"

#include <QLabel>

namespace Tarnwick {

StreamEditorWidget::StreamEditorWidget()
    : QSplitter(Qt::Vertical),
      m_sharedData(std::make_shared<StreamSharedData>()),
      m_sequence(std::make_shared<StreamItemSequence_UI>())
{
    setObjectName("StreamEditorWidget");
    auto* label = new QLabel("Processing stream (no items)");
    label->setAlignment(Qt::AlignCenter);
    addWidget(label);
}

StreamEditorWidget::~StreamEditorWidget() = default;

void StreamEditorWidget::openPath(const std::string& path) { m_path = path; }

void StreamEditorWidget::applyEdits()
{
    Q_EMIT changed();
    save();
}

void StreamEditorWidget::save() {}

}  // namespace Tarnwick
