#pragma once

#include <QTabWidget>

#include <memory>
#include <vector>

class QLineEdit;
class QSlider;

namespace Tarnwick {

class AxisLockWidget;
class CepstrumWidget;
class ColorLabel;
class Gather;
class GatherDisplayWidget;
class GatherPlot_HeaderWidget;
class GatherText_HeaderWidget;
class Painter_CompositeWidget;
class Segy;
class SegyDictionary;
class SimpleTableWidget;
class StreamEditorWidget;

// The "Trace viewer" tab of the SEG-Y map editor: a window of consecutive
// traces of the open file, read through the current header map, processed
// by the "SegyViewer" stream and drawn as wiggles with header strips; their
// sample values in a table, and the cepstrum of the first trace. It works on
// the window's shared file and header map, so every read uses what is open
// there at that moment. The traces of a newly opened file are read when the
// view is first shown (at once when it is shown already).
class SegyWidget_GatherView : public QTabWidget {
    Q_OBJECT
public:
    SegyWidget_GatherView(std::shared_ptr<Segy> segy, std::shared_ptr<SegyDictionary> dictionary);
    ~SegyWidget_GatherView() override;

    std::shared_ptr<Segy> m_segy;
    std::shared_ptr<SegyDictionary> m_dictionary;
    bool m_building = true;
    std::shared_ptr<Gather> m_fileGather;
    std::shared_ptr<Gather> m_processedGather;

    QLineEdit* m_firstTraceEdit = nullptr;
    QSlider* m_slider = nullptr;
    QLineEdit* m_traceCountEdit = nullptr;
    ColorLabel* m_totalLabel = nullptr;
    AxisLockWidget* m_axisLock = nullptr;
    StreamEditorWidget* m_streamEditor = nullptr;
    GatherDisplayWidget* m_displayWidget = nullptr;
    Painter_CompositeWidget* m_plot = nullptr;
    CepstrumWidget* m_cepstrum = nullptr;
    SimpleTableWidget* m_rawTable = nullptr;
    std::vector<GatherPlot_HeaderWidget*> m_headerPlots;
    std::vector<GatherText_HeaderWidget*> m_headerTexts;

public Q_SLOTS:
    // The window opened another file: trace count, first trace 1, slider
    // 0 .. trace count at 0.
    void handleNewSegy();
    // "First trace" = value + 1, then `reloadGather`.
    void handle_slider(int value);
    // First trace 1 .. trace count - 100 (the upper limit wins), count 5 ..
    // 5000 (200 for text that is not a number), both written back; the
    // traces, their sample table, the cepstrum of the first trace, the stream.
    void reloadGather();
    void processGather();
    void loadPlot();
    void handleDisplay();
    void handleStreamEditor();
    void handleLockChanged();
    void clear();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // No traces of the open file read yet.
    bool m_unread = true;
};

}  // namespace Tarnwick
