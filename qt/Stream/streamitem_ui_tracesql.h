#pragma once

#include "qt/Stream/streamitem_ui.h"

class QPlainTextEdit;

namespace Tarnwick {

// The editor of `Stream_TraceSQL`: the SQL command the item runs on each
// gather's trace table, stored under "SQL" exactly as typed (line breaks
// included); the item runs it under its authorizer.
class StreamItem_UI_TraceSQL : public StreamItem_UI {
    Q_OBJECT
public:
    StreamItem_UI_TraceSQL(std::shared_ptr<StreamSharedData> sharedData, std::shared_ptr<DataStore> options);
    std::shared_ptr<StreamItem_UI> create(const std::shared_ptr<DataStore>& options) override;
    void refreshFromGather() override;
    void applyToItem() override;
    QWidget* editorWidget() override;
    std::string className() const override { return "StreamItem_UI_TraceSQL"; }

    QPlainTextEdit* m_text = nullptr;
};

}  // namespace Tarnwick
