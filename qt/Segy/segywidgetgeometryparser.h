#pragma once

#include "data/Shared/rootpath.h"

#include <QSplitter>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QCheckBox;
class QTabWidget;
class QTextBrowser;

namespace Tarnwick {

class ColorLabel;
class Gather;
class GatherDisplayWidget;
class GatherPlot_HeaderWidget;
class GatherText_HeaderWidget;
class MouseClickUIH;
class MoveoutTrendData;
class Painter_CompositeWidget;
class PickDisplayWidget;
class PickServiceLink;
class Segy;
class SegyDictionary;
class ShotParser;
class SliderParameter_Double;
class StreamEditorWidget;
class Table;
class UIH;

// The geometry parser: prepares one SEG-Y file for the neural-network
// autopicker demonstration. It reads the trace headers once in chunks of 100
// traces, groups the traces into shots and, within a shot, into receiver
// lines, builds a shot table (row i is shot i of the grouping), and keeps
// both, with a moveout trend and the two file names, in a parsed-info file
// (extension "corvistra") named by the Qt setting "FileName" at construction.
// A click on the shot map loads the nearest shot, resampled to 4 ms and
// normalised, runs it through the window's stream and draws it with the
// imported picks and the picking service's model picks ("Picks" tab).
//
// Embedded, it is the SEG-Y map editor's "Neural network test" tab and works
// on that window's file and header map; stand-alone (no arguments) it owns
// both and shows the "Segy selection" group. GUI thread only; it starts no
// job and sends nothing to other processes (see PickServiceLink).
class SegyWidget_GeometryParser : public QSplitter {
    Q_OBJECT
public:
    SegyWidget_GeometryParser(std::shared_ptr<Segy> segy, std::shared_ptr<SegyDictionary> dictionary);
    SegyWidget_GeometryParser();
    ~SegyWidget_GeometryParser() override;

    static constexpr const char* kExtension = "corvistra";

    // A model's pick on one trace: its time and the model's metric.
    struct PickValue {
        float time = 0.0f;
        float metric = 0.0f;
    };

    // The status checks; each writes its text into its browser when it fails
    // (the trend check always writes).
    bool checkSegyStatus();
    bool checkParseStatus();
    bool checkTrendStatus();
    bool updateStatus();

    // The clicked shot as read from the file: its receiver lines in the
    // grouping's order, resampled to 4 ms and normalised. A row outside the
    // grouping gives null after one line on standard output.
    std::shared_ptr<Gather> loadGather(int64_t row);
    // The map press at a world position.
    void selectShotAt(double x, double y);

    bool m_building = true;
    bool m_fileMissing = false;
    // The parsed-info file (stored in the settings, or the user's choice).
    RootPath m_file;
    bool m_standAlone = false;
    std::shared_ptr<MoveoutTrendData> m_moveoutTrend;
    std::shared_ptr<Segy> m_segy;
    std::shared_ptr<SegyDictionary> m_headerMap;
    std::shared_ptr<Gather> m_gather;
    std::shared_ptr<Gather> m_shotGather;
    std::shared_ptr<ShotParser> m_shotParser;
    std::shared_ptr<Table> m_shotTable;
    std::shared_ptr<MouseClickUIH> m_mapClick;
    std::string m_html;
    // The last text written into the trend status browser.
    std::string m_trendHtml;

    ColorLabel* m_fileLabel = nullptr;
    // Shown when the window has them (stand-alone form; null otherwise).
    ColorLabel* m_labelSegy = nullptr;
    ColorLabel* m_labelDictionary = nullptr;
    ColorLabel* m_labelShotCount = nullptr;
    QTabWidget* m_tabs = nullptr;
    Painter_CompositeWidget* m_gatherPlot = nullptr;
    Painter_CompositeWidget* m_mapPlot = nullptr;
    QTextBrowser* m_statusBrowser = nullptr;
    GatherPlot_HeaderWidget* m_headerPlot = nullptr;
    std::vector<GatherText_HeaderWidget*> m_headerTexts;
    StreamEditorWidget* m_streamEditor = nullptr;
    GatherDisplayWidget* m_displayWidget = nullptr;
    QRadioButton* m_parseEntire = nullptr;
    QRadioButton* m_parseCount = nullptr;
    QLineEdit* m_traceCountEdit = nullptr;
    QProgressBar* m_progressBar = nullptr;

    // ---- the "Picks" tab -----------------------------------------------------------
    PickDisplayWidget* m_importedPicks = nullptr;
    PickDisplayWidget* m_modelPicks = nullptr;
    QCheckBox* m_phaseShift = nullptr;
    QCheckBox* m_usingMetric = nullptr;
    SliderParameter_Double* m_staLtaSlider = nullptr;
    QTextBrowser* m_trendStatusBrowser = nullptr;
    QPushButton* m_sendButton = nullptr;
    // Model name -> IndexInFile -> pick.
    std::map<std::string, std::map<int64_t, PickValue>> m_picks;
    // Where "Send shot to Corvistra server" hands the shot; by default
    // nowhere.
    std::shared_ptr<PickServiceLink> m_pickService;

    static constexpr const char* kAverageName = "Pick_NN_Average";

Q_SIGNALS:
    void parsersChanged();
    void filesChanged();

public Q_SLOTS:
    void openTrendDialog();
    void handleSingleShot();
    void openSegySelectDialog();
    bool handleNewSegyFile();
    void addModels(QStringList names);
    void sendGather();
    void picksFinished();
    void updatePicks();
    void handleLeftClick(UIH* handler);
    void reloadMapPlot();
    void parseOptions();
    void parse();
    // Ask for a name ("corvistra" applied), then `saveParseFile`.
    void saveParse();
    // Ask for a parsed-info file, then `loadParseFile`.
    void loadParse();
    // Reads `m_file` when it exists.
    void loadParseFile();
    // Writes `m_file` (unchanged name) when every part exists; otherwise
    // one line naming the first missing part, or the missing file name.
    void saveParseFile();
    void processGather();
    void clear();
    void handleDisplay();
    void loadPlot();

private:
    void buildWidget();
    QWidget* buildSetupTab();
    QWidget* buildPicksTab();
    void htmlStart(const char* colour);
    void htmlHeading(const std::string& text);
    void htmlParagraph(const std::string& text);
    void htmlList(const std::vector<std::string>& items);
    void htmlEnd(QTextBrowser* browser);
};

// A parsed shot as the parser window and its trend editor show it: one trace
// per IndexInFile of each receiver line of shot `row` (lines in the
// grouping's order), headers and samples read through the header map,
// resampled to 4 ms, every trace normalised. The row must be a shot of the
// grouping.
std::shared_ptr<Gather> loadParsedShot(const ShotParser& parser, const std::shared_ptr<Segy>& segy,
                                       const std::shared_ptr<SegyDictionary>& headerMap, int64_t row);

}  // namespace Tarnwick
