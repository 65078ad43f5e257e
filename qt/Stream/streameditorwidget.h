#pragma once

#include <QSplitter>

#include <memory>
#include <string>

namespace Tarnwick {

class StreamItemSequence_UI;
class StreamSharedData;

// The processing-stream editor that windows embed: the embedding window puts
// its merge into `m_sharedData`, opens its stream file and hands the stream
// to batch jobs through `m_sequence`. This build edits no items: the stream
// stays empty, and opening or saving a file reads and writes nothing.
class StreamEditorWidget : public QSplitter {
    Q_OBJECT
public:
    StreamEditorWidget();
    ~StreamEditorWidget() override;

    // The stream file the editor works on from now on.
    void openPath(const std::string& path);

    std::shared_ptr<StreamSharedData> m_sharedData;
    std::shared_ptr<StreamItemSequence_UI> m_sequence;
    std::string m_path;

Q_SIGNALS:
    void changed();

public Q_SLOTS:
    // Every item editor applies its panel; then `changed`, and the stream is
    // saved when it has a file.
    void applyEdits();
    // Saves the stream to its file (a path longer than 2 characters).
    void save();
};

}  // namespace Tarnwick
