/*
 * Groups the traces of a SEG-Y file into shots, draws the shots on a map and, on a map click,
 * loads, processes and plots one of them with its picks. parse() reads the file in chunks into
 * m_shotParser (trace indices per shot) and m_shotTable (one row per shot), whose row numbers must
 * agree. A click runs selectShotAt, loadGather, processGather and loadPlot in turn, turning the
 * raw m_shotGather into the processed m_gather. saveParseFile and loadParseFile carry the parse,
 * the trend and both file names through m_file. While m_building is set, the plotting slots return
 * at once.
 */
#include "qt/Segy/segywidgetgeometryparser.h"

#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/Gather/tools_gather.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segy_iterator.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/geometryextraction.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/Segy/parsertrendwidget.h"
#include "qt/Segy/pickservicelink.h"
#include "qt/Segy/segywidget.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/pickdisplaywidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/sliderparameter.h"
#include "qt/Shared/tools_path.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Stream/streameditorwidget.h"
#include "qt/Stream/streamitemsequence_ui.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>

namespace Tarnwick {

namespace {

// Passed to resample_traces for each loaded shot. It affects more than the drawing: m_gather is
// derived from the resampled shot, and sendGather hands that same gather to the pick service.
constexpr float kDisplayInterval = 4.0f;

}  // namespace

// The file and the dictionary stay shared with the caller. Later code changes them in place
// through setFileName and readFile, so a load in this window also changes what the caller's
// pointers refer to.
SegyWidget_GeometryParser::SegyWidget_GeometryParser(std::shared_ptr<Segy> segy,
                                                     std::shared_ptr<SegyDictionary> dictionary)
    : QSplitter(Qt::Horizontal), m_segy(std::move(segy)), m_headerMap(std::move(dictionary))
{
    // The window always works on a file and a map, empty ones at worst.
    if (!m_segy) m_segy = std::make_shared<Segy>();
    if (!m_headerMap) m_headerMap = std::make_shared<SegyDictionary>();
    buildWidget();
}

// The stand-alone form starts with an empty file and dictionary of its own. m_standAlone has to be
// set before buildWidget runs, because buildSetupTab reads it to decide whether to add the "Segy
// selection" group.
SegyWidget_GeometryParser::SegyWidget_GeometryParser()
    : QSplitter(Qt::Horizontal),
      m_standAlone(true),
      m_segy(std::make_shared<Segy>()),
      m_headerMap(std::make_shared<SegyDictionary>())
{
    buildWidget();
}

SegyWidget_GeometryParser::~SegyWidget_GeometryParser() = default;

// ---- layout -----------------------------------------------------------------------------------

void SegyWidget_GeometryParser::buildWidget()
{
    setObjectName("SegyWidget_GeometryParser");
    // Creating widgets and opening the stream can emit change signals while some plots are still
    // missing. With this flag set, processGather, loadPlot, handleDisplay and handleLeftClick do
    // nothing, so it must be cleared only when every widget they use exists.
    m_building = true;
    m_file = VelmoraAppData::root_path_of(QSettings().value("FileName").toString().toStdString());
    std::cout << "SegyWidget_GeometryParser::buildWidget() " << m_file.text() << std::endl;
    // Looked up once here and used at the end of the method: a missing project file starts the
    // guided setup, an existing one is loaded straight away.
    m_fileMissing = !VelmoraFileSystem::instance().file_exists(m_file);
    m_moveoutTrend = std::make_shared<MoveoutTrendData>();
    // One click handler serves the map for the widget's whole life. It is connected here but put
    // on the plot by reloadMapPlot, so the map takes no clicks before the first reload.
    m_mapClick = std::make_shared<MouseClickUIH>();
    connect(m_mapClick.get(), &UIH::userEvent, this, &SegyWidget_GeometryParser::handleLeftClick);
    m_pickService = std::make_shared<PickServiceLink>();

    auto* left = new QSplitter(Qt::Vertical);
    m_tabs = new QTabWidget;
    m_tabs->addTab(buildSetupTab(), "Setup");

    m_displayWidget = new GatherDisplayWidget(false, "Shot", "Trace");
    connect(m_displayWidget, &GatherDisplayWidget::changed, this, &SegyWidget_GeometryParser::handleDisplay);
    m_tabs->addTab(m_displayWidget, "Display");

    m_streamEditor = new StreamEditorWidget;
    connect(m_streamEditor, &StreamEditorWidget::changed, this, &SegyWidget_GeometryParser::processGather);
    m_tabs->addTab(m_streamEditor, "Processing");
    m_tabs->addTab(buildPicksTab(), "Picks");
    left->addWidget(m_tabs);

    m_mapPlot = new Painter_CompositeWidget(nullptr, false, true, 1020, 4);
    m_mapPlot->m_showCursor = false;
    m_mapPlot->clearRenderables();
    m_mapPlot->setMinimumHeight(200);
    left->addWidget(m_mapPlot);
    m_statusBrowser = new QTextBrowser;
    left->addWidget(m_statusBrowser);
    addWidget(left);

    m_gatherPlot = new Painter_CompositeWidget(nullptr, false, true, 1021, 4);
    m_gatherPlot->m_showCursor = false;
    m_gatherPlot->clearRenderables();
    m_gatherPlot->m_scaleMethod = 2;
    m_gatherPlot->setScaleMethod_2();
    m_gatherPlot->screenCapper()->OutputDirectory = VelmoraAppData::instance().subdir_path_get("ScreenCapsNN");
    m_gatherPlot->screenCapper()->ImageName = "Gather_";
    m_gatherPlot->m_colorArray->setTwoColors(101, QColor(0, 0, 0), QColor(255, 255, 255));
    m_headerPlot = new GatherPlot_HeaderWidget(70);
    m_gatherPlot->addHeaderWidget(m_headerPlot);
    // Collects the header strips in m_headerTexts. They are given no gather yet; loadPlot points
    // each of them at the current one.
    addGatherHeaderStrips(m_gatherPlot, 0, 0, nullptr,
                          {QColor(200, 255, 200), QColor(200, 255, 255), QColor(200, 255, 200)}, m_headerTexts);
    addWidget(m_gatherPlot);
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);

    // Opened while m_building is still set, so a change signal from the editor cannot start
    // processing before there is a shot.
    m_streamEditor->openPath(VelmoraAppData::instance().stream_path_get("CorvistraDemoApp"));
    m_building = false;

    // The guided setup opens modal dialogs, so it is left to the event loop and runs after the
    // constructor has returned. With this widget as the receiver, the timer does not fire if the
    // widget is destroyed within the 400 ms.
    if (m_fileMissing) QTimer::singleShot(400, this, &SegyWidget_GeometryParser::handleSingleShot);
    else loadParseFile();
    updateStatus();
}

QWidget* SegyWidget_GeometryParser::buildSetupTab()
{
    auto* page = new BoxLayoutWidget(new QVBoxLayout, 3, 3);

    GroupBoxLayoutWidget* project = page->addGroupBoxLayoutWidget(0, "Corvistra demonstration project file", new QVBoxLayout);
    m_fileLabel = project->addColorLabel("", 0, Qt::AlignCenter);
    label_setText_red(m_fileLabel, QString::fromStdString(m_file.text()));
    project->addPushButton("Save all project information", 0, this, SLOT(saveParseFile()));
    page->addSpacing(10);

    // The two file labels exist only in the stand-alone form, which is why the methods that set
    // them test the pointers first.
    if (m_standAlone) {
        GridLayoutGroupBox* selection = page->addGridLayoutGroupBox("Segy selection", 0);
        selection->addPushButton("Select segy and dictionary files", 0, 1, this, SLOT(openSegySelectDialog()));
        selection->addLabel("Segy:", 1, 0);
        m_labelSegy = selection->addColorLabel("", 1, 1);
        label_setText_red(m_labelSegy, "Please select files");
        selection->addLabel("Dictionary:", 2, 0);
        m_labelDictionary = selection->addColorLabel("", 2, 1);
        page->addSpacing(10);
    }

    GridLayoutGroupBox* parsing = page->addGridLayoutGroupBox("Segy parsing", 0);
    m_parseEntire = parsing->addRadioButton("Parse entire file", 0, 0, this, SLOT(parseOptions()));
    m_parseCount = parsing->addRadioButton("Parse trace count:", 1, 0, this, SLOT(parseOptions()));
    m_parseCount->setChecked(true);
    m_traceCountEdit = parsing->addLineEdit("100000", 1, 1);
    // The count must lie between 100 and 100,000,000. The lower limit equals one read chunk of
    // parse().
    checkCountOnAccept(m_traceCountEdit, QStringLiteral("Parse trace count"), 100, 100000000);
    // The predicate turns false while "Parse entire file" is chosen; parse() then takes its count
    // from the file and does not use this field.
    askChecksWhile(m_traceCountEdit, [this] { return !m_parseEntire->isChecked(); });
    parsing->addPushButton("Parse file", 2, 1, this, SLOT(parse()));
    parsing->addLabel("Scan progress", 3, 0);
    m_progressBar = new QProgressBar;
    parsing->addWidget(m_progressBar, 3, 1);
    m_labelShotCount = parsing->addLabeledValue("Shot count", "", 4);
    page->addSpacing(10);

    page->addPushButton("Open moveout trend dialog", 0, this, SLOT(openTrendDialog()));
    page->addStretch(10);
    Tools_Qt::adjustFontSize(page, -1, true);
    return page;
}

QWidget* SegyWidget_GeometryParser::buildPicksTab()
{
    auto* page = new BoxLayoutWidget(new QVBoxLayout, 3, 3);

    GroupBoxLayoutWidget* imported = page->addGroupBoxLayoutWidget(10, "Imported Picks", new QVBoxLayout);
    m_importedPicks = new PickDisplayWidget({}, false, false);
    m_importedPicks->addEntry("Pick_User", QColor(255, 255, 255), true);
    imported->addWidget(m_importedPicks, 1);
    // A change in either pick list only redraws through loadPlot; the shot is not processed again.
    connect(m_importedPicks, &PickDisplayWidget::changed, this, &SegyWidget_GeometryParser::loadPlot);

    GroupBoxLayoutWidget* models = page->addGroupBoxLayoutWidget(10, "Corvistra Picks", new QVBoxLayout);
    m_modelPicks = new PickDisplayWidget({}, false, false);
    models->addWidget(m_modelPicks, 1);
    connect(m_modelPicks, &PickDisplayWidget::changed, this, &SegyWidget_GeometryParser::loadPlot);

    m_phaseShift = page->addCheckBox("Phase Shift", 0);
    m_usingMetric = page->addCheckBox("Using Metric", 0);
    m_staLtaSlider = new SliderParameter_Double("STA/LTA", 1.5, 0.0, 3.0);
    page->addWidget(m_staLtaSlider, 0);
    // Moving the slider rewrites the pick headers of the current gather from the stored picks, so
    // no new request to the pick service is needed.
    connect(m_staLtaSlider, &SliderParameter_Double::valueChanged, this, &SegyWidget_GeometryParser::updatePicks);
    m_trendStatusBrowser = new QTextBrowser;
    page->addWidget(m_trendStatusBrowser, 10);
    m_sendButton = page->addPushButton("Send shot to Corvistra server", 1, this, SLOT(sendGather()));
    return page;
}

// ---- status texts ---------------------------------------------------------------------------

void SegyWidget_GeometryParser::htmlStart(const char* colour)
{
    // Starts a new page by overwriting m_html, the one buffer all the html methods share. A page
    // must be finished with htmlEnd before the next one starts, or its text is lost.
    m_html = std::string("<html><BODY BGCOLOR=\"") + colour + "\">";
}

void SegyWidget_GeometryParser::htmlHeading(const std::string& text) { m_html += "<h3>" + text + "</h3>"; }

void SegyWidget_GeometryParser::htmlParagraph(const std::string& text) { m_html += "<p>" + text + "</p>"; }

void SegyWidget_GeometryParser::htmlList(const std::vector<std::string>& items)
{
    m_html += "<ul>";
    for (const std::string& item : items) m_html += "<li>" + item + "</li>";
    m_html += "</ul>";
}

void SegyWidget_GeometryParser::htmlEnd(QTextBrowser* browser)
{
    m_html += "</body></html>";
    // Without a browser the finished page just stays in m_html.
    if (browser) browser->setHtml(QString::fromStdString(m_html));
}

bool SegyWidget_GeometryParser::checkSegyStatus()
{
    // Tests the file first and the dictionary second, and reports only the first failure. On
    // success nothing is written, so the status browser is left to the caller's next check.
    if (!m_segy || !m_segy->valid() || !m_segy->path().valid()) {
        htmlStart("#FFCCCC");
        htmlHeading("Segy file not valid");
        htmlParagraph("Please select a valid segy file");
        htmlEnd(m_statusBrowser);
        return false;
    }
    if (!m_headerMap || !m_headerMap->hasPrestackEntries()) {
        htmlStart("#FFCCCC");
        htmlHeading("Segy header dictionary not valid");
        htmlParagraph("It must define the following for the shots and receivers");
        htmlList({"PointNumber", "LineNumber", "Easting", "Northing", "Elevation"});
        htmlEnd(m_statusBrowser);
        return false;
    }
    return true;
}

bool SegyWidget_GeometryParser::checkParseStatus()
{
    // A table without rows counts as not parsed, which is the state handleNewSegyFile leaves
    // behind.
    if (m_shotTable && m_shotTable->row_count() > 0) return true;
    htmlStart("#FFCCCC");
    htmlHeading("Segy file parsing not done");
    htmlParagraph("The next step is to parse the segy file");
    htmlEnd(m_statusBrowser);
    return false;
}

bool SegyWidget_GeometryParser::checkTrendStatus()
{
    const bool defined = m_moveoutTrend && m_moveoutTrend->location_count() > 0;
    if (defined) {
        htmlStart("#CCFFCC");
        htmlHeading("Moveout trend defined");
    } else {
        htmlStart("#FFFFCC");
        htmlHeading("Moveout trend not defined");
        htmlParagraph("Pick prediction may be significantly improved usin a trend");
    }
    htmlEnd(m_trendStatusBrowser);
    // The copy is needed because the next status page overwrites m_html.
    m_trendHtml = m_html;
    return defined;
}

bool SegyWidget_GeometryParser::updateStatus()
{
    // The trend report goes to its own browser and has no say in the result: a missing trend is
    // only a hint, while a missing file, dictionary or parse makes the method return false.
    checkTrendStatus();
    // Short-circuit order matters here. Both checks write to the same browser, so the parse
    // message must not replace a message about the file or dictionary.
    if (!checkSegyStatus() || !checkParseStatus()) return false;
    htmlStart("#CCFFCC");
    htmlHeading("Connected to Corvistra Server");
    htmlEnd(m_statusBrowser);
    return true;
}

// ---- files and dialogs ----------------------------------------------------------------------

void SegyWidget_GeometryParser::handleSingleShot()
{
    // Runs the setup steps in the order they depend on each other: files, parse, save, trend. Each
    // step makes its own checks, so after a cancelled selection the later steps still run but stop
    // at whatever is missing.
    if (!fieldsAccepted(m_traceCountEdit)) return;
    openSegySelectDialog();
    parse();
    saveParseFile();
    openTrendDialog();
}

void SegyWidget_GeometryParser::openSegySelectDialog()
{
    std::cout << "SegyWidget_GeometryParser::openSegySelectDialog 1" << std::endl;
    auto* editor = new SegyWidget(false, nullptr);
    WidgetDialog dialog(this, "Segy dictionary editor", editor);
    std::cout << "SegyWidget_GeometryParser::openSegySelectDialog 2" << std::endl;
    dialog.exec();
    // On cancel the current file, dictionary and parse are all kept; only the status is refreshed.
    if (!dialog.m_accepted) {
        updateStatus();
        return;
    }
    std::cout << "SegyWidget_GeometryParser::openSegySelectDialog 3" << std::endl;
    // The choices are read from the editor while the dialog is still in scope. Either part may be
    // absent and then gives an empty path.
    const RootPath segyName = editor->m_segy ? editor->m_segy->path() : RootPath();
    const RootPath dict = editor->m_dictionary ? editor->m_dictionary->fileName() : RootPath();
    // Both objects are updated in place rather than replaced, so everyone sharing the pointers
    // moves to the new file and dictionary together.
    m_segy->setFileName(segyName, false);
    std::cout << "SegyWidget_GeometryParser::openSegySelectDialog 4" << std::endl;
    m_headerMap->readFile(dict);
    if (m_labelDictionary) label_setText_blue(m_labelDictionary, QString::fromStdString(dict.text()));
    if (m_labelSegy) label_setText_blue(m_labelSegy, QString::fromStdString(segyName.text()));
    std::cout << "SegyWidget_GeometryParser::openSegySelectDialog 5" << std::endl;
    reloadMapPlot();
    handleNewSegyFile();
    std::cout << "SegyWidget_GeometryParser::openSegySelectDialog 6" << std::endl;
}

bool SegyWidget_GeometryParser::handleNewSegyFile()
{
    // Drops everything derived from the previous file, since its trace indices mean nothing in the
    // new one. An existing table is emptied in place, so other holders of the pointer see it empty
    // too, and its caches are cleared because they were built from the removed rows.
    if (!m_shotTable) m_shotTable = std::make_shared<Table>("Shot", 0);
    else {
        m_shotTable->set_row_count(0);
        m_shotTable->caches_clear();
    }
    m_shotParser = std::make_shared<ShotParser>();
    // Cleared in place, not replaced, for the same reason as the table. A plain parse() does not
    // do this, so the trend survives parsing the same file again.
    m_moveoutTrend->clear();
    for (Painter_CompositeWidget* plot : {m_gatherPlot, m_mapPlot}) {
        plot->clearPlot();
        plot->mooz();
    }
    m_labelShotCount->setText("");
    return updateStatus();
}

void SegyWidget_GeometryParser::openTrendDialog()
{
    // The trend editor works on the parsed shots, so both the files and a parse with at least one
    // row are required.
    if (!checkSegyStatus() || !checkParseStatus()) return;
    auto* editor = new ParserTrendWidget(m_moveoutTrend, m_segy, m_headerMap, m_shotParser, m_shotTable);
    WidgetDialog dialog(this, "Define moveout trend", editor);
    dialog.exec();
    // Saved however the dialog was closed; its result is not looked at.
    saveParseFile();
    updateStatus();
}

void SegyWidget_GeometryParser::saveParseFile()
{
    // Names the first absent part for the log. Nothing is written unless all five are present, so
    // an incomplete state never replaces an earlier project file.
    const char* missing = !m_shotParser     ? "m_shotParser"
                          : !m_shotTable    ? "m_shotTable"
                          : !m_segy         ? "m_segy"
                          : !m_headerMap    ? "m_headerMap"
                          : !m_moveoutTrend ? "m_moveoutTrend"
                                            : nullptr;
    if (missing) {
        std::cout << "SegyWidget_GeometryParser::saveParseFile() " << missing << " null" << std::endl;
        return;
    }
    if (!m_file.valid()) {
        std::cout << "SegyWidget_GeometryParser::saveParseFile() no file name" << std::endl;
        return;
    }
    auto store = std::make_shared<DataStore>();
    auto buffer = std::make_shared<Buffer>(100);
    // The grouping is stored as a raw buffer and the other parts as typed entries. The keys used
    // here must match those in loadParseFile exactly, or the part reads back as missing.
    m_shotParser->save(buffer);
    store->buffer_set("ShotParser", buffer);
    store->table_set("ShotTable", m_shotTable);
    store->moveoutTrend_set("MoveoutTrend", m_moveoutTrend);
    store->value_set("SegyFileName", m_segy->path().text());
    store->value_set("DictFileName", m_headerMap->fileName().text());
    store->printContents("", true);
    userSaveLanded(this, m_file, VelmoraFileSystem::instance().dataStore_save(m_file, store));
}

void SegyWidget_GeometryParser::loadParseFile()
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // A missing file changes nothing. A file that exists but cannot be read is treated as an empty
    // store instead, which replaces the current parse with an empty one.
    if (!fs.file_exists(m_file)) return;
    std::shared_ptr<DataStore> store = fs.dataStore_read(m_file);
    if (!store) store = std::make_shared<DataStore>();
    store->printContents("", true);
    // The readers report a damaged record once and give an empty grouping.
    m_shotParser = std::make_shared<ShotParser>(store->buffer_get("ShotParser"));
    m_shotTable = store->table_get("ShotTable");
    // Absent parts become empty objects, so the code below and the trend dialog can rely on
    // non-null pointers.
    if (!m_shotTable) m_shotTable = std::make_shared<Table>("Shot", 0);
    m_moveoutTrend = store->moveoutTrend_get("MoveoutTrend");
    if (!m_moveoutTrend) m_moveoutTrend = std::make_shared<MoveoutTrendData>();
    const std::string segyName = store->value_get("SegyFileName", "Error");
    const std::string dictName = store->value_get("DictFileName", "Error");
    // Opens the SEG-Y file and dictionary the parse was made from. The stored trace indices are
    // positions in that file, so parse and file name have to be loaded together.
    m_segy->setFileName(VelmoraAppData::root_path_of(segyName), false);
    m_headerMap->readFile(VelmoraAppData::root_path_of(dictName));
    if (m_labelDictionary) label_setText_blue(m_labelDictionary, QString::fromStdString(dictName));
    if (m_labelSegy) label_setText_blue(m_labelSegy, QString::fromStdString(segyName));
    if (m_labelShotCount) label_setText_blue(m_labelShotCount, QString::number(m_shotTable->row_count()));
    reloadMapPlot();
    Q_EMIT filesChanged();
}

void SegyWidget_GeometryParser::saveParse()
{
    const QString name = Tools_Path::getSaveFileName(this, "Name of parsed segy info", QString(), false);
    if (name.isEmpty()) return;
    // The chosen name replaces m_file, so the automatic saves after a parse or a trend edit also
    // go to this file from now on.
    m_file = VelmoraAppData::root_path_of(Tools_Qt::withExtension(name, kExtension).toStdString());
    saveParseFile();
}

void SegyWidget_GeometryParser::loadParse()
{
    if (m_labelShotCount) m_labelShotCount->clear();
    const QString name =
        Tools_Path::getOpenFileName(this, "Select parsed segy info", QString("Parsed segy info (*.%1)").arg(kExtension));
    if (name.isEmpty()) return;
    m_file = VelmoraAppData::root_path_of(name.toStdString());
    loadParseFile();
}

// ---- parsing --------------------------------------------------------------------------------

void SegyWidget_GeometryParser::parseOptions() { m_traceCountEdit->setEnabled(m_parseCount->isChecked()); }

// Reads the file in chunks of 100 traces and builds the shot grouping and the shot table side by
// side from the same gathers. It then redraws the map, saves the project and emits parsersChanged.
void SegyWidget_GeometryParser::parse()
{
    std::cout << " SegyWidget_GeometryParser::parse() 1 " << std::endl;
    // A trace count refused on its field parses nothing and keeps the last parse.
    if (!fieldsAccepted(m_traceCountEdit)) return;
    m_labelShotCount->setText("");
    if (!checkSegyStatus()) return;
    std::cout << " SegyWidget_GeometryParser::parse() 2 " << std::endl;
    GeometryExtraction extraction(Hdr::Shot);
    m_shotParser = std::make_shared<ShotParser>();
    m_gatherPlot->clearPlot();
    m_mapPlot->clearPlot();
    if (!m_segy->valid() || !m_segy->path().valid()) {
        m_gatherPlot->mooz();
        m_mapPlot->mooz();
        Q_EMIT parsersChanged();
        return;
    }
    const int64_t fileTraces = m_segy->traceCount();
    // For a whole file the count runs 1000 past the end. The extra rounds read nothing and only
    // move the progress bar: with 250 traces the count is 1250, chunks start at 0, 100 and 200,
    // and the rounds from 300 to 1200 are skipped.
    const int64_t count = m_parseEntire->isChecked()
                              ? fileTraces + 1000
                              : acceptedCount(m_traceCountEdit);
    // QProgressBar works in int, so the 64-bit count is limited to the largest int, here and again
    // in setValue.
    m_progressBar->setRange(0, static_cast<int>(std::clamp<int64_t>(count, 0, 2147483647)));
    std::cout << " SegyWidget_GeometryParser::parse() 3 " << count << std::endl;
    // One "Bad id" report per parse: after the first, chunks whose IDs the
    // extraction does not know are left out of the fold counts.
    bool badIdReported = false;
    // Tells whether each trace's ID already has a row in the extraction; a negative row means
    // unknown. It stops at the first unknown ID. A gather without the ID header passes, as there
    // is nothing to compare.
    const auto idsKnown = [&extraction](const std::shared_ptr<Gather>& g) {
        if (!g->headerExists(extraction.m_name, extraction.m_idColumn)) return true;
        const int32_t h = g->headerIndex(extraction.m_name, extraction.m_idColumn);
        for (int32_t i = 0; i < g->traceCount(); ++i) {
            const int64_t id = g->getTrace(i, false)->getHeaderInt64(h);
            if (extraction.row_of_id(id) < 0) return false;
        }
        return true;
    };
    // The count is in effect rounded up to whole chunks: a count of 150 reads the chunks at 0 and
    // 100, so up to 200 traces.
    for (int64_t first = 0; first < count; first += 100) {
        m_progressBar->setValue(static_cast<int>(std::min<int64_t>(first, 2147483647)));
        if (first >= fileTraces) continue;
        auto gather = std::make_shared<Gather>();
        m_segy->readGather(gather, m_headerMap, true, true, first, 100);
        if (gather->traceCount() == 0) continue;
        // Parser and extraction get the same gathers in the same order, which keeps the shot
        // indices of one in step with the table rows of the other. A chunk left out of just one of
        // them would break that link.
        m_shotParser->addGather(gather);
        extraction.addGather(gather, false);
        // Done before the fold is counted, so the gather carries offset and azimuth by then.
        Tools_Gather::computeOffsetAndAzimuth_all(gather, false);
        if (idsKnown(gather)) {
            extraction.accumulate_fold(gather);
        } else if (!badIdReported) {
            badIdReported = true;
            extraction.accumulate_fold(gather);
        }
    }
    extraction.finalize();
    // The table is taken after finalize and replaces the old pointer, so a holder of the previous
    // table keeps the previous parse.
    m_shotTable = extraction.table();
    label_setText_blue(m_labelShotCount, QString::number(m_shotTable->row_count()));
    reloadMapPlot();
    m_progressBar->setValue(0);
    std::cout << "loaded shot reciever lines: " << m_shotParser->lineCount() << std::endl;
    std::cout << "loaded shots : " << m_shotParser->ShotLineID.size() << std::endl;
    updateStatus();
    saveParseFile();
    Q_EMIT parsersChanged();
}

// ---- map and gathers ------------------------------------------------------------------------

void SegyWidget_GeometryParser::reloadMapPlot()
{
    m_mapPlot->clearPlot();
    // Without a table the plot is cleared and left empty, but the scale and the click handler are
    // still set up.
    if (m_shotTable) {
        auto points = std::make_shared<PR_Table>();
        points->setTable(m_shotTable);
        points->m_xColumn = Hdr::Easting;
        points->m_yColumn = Hdr::Northing;
        points->m_colorColumn = Hdr::Elevation;
        points->m_colorByColumn = true;
        m_mapPlot->addRenderable(points, 0);
    }
    m_mapPlot->setScaleMethod_0();
    m_mapPlot->mooz();
    m_mapPlot->addUIH(m_mapClick);
}

void SegyWidget_GeometryParser::handleLeftClick(UIH* handler)
{
    // The sender is compared with the map's own handler, so an event from another one is ignored.
    if (m_building || handler != m_mapClick.get()) return;
    selectShotAt(m_mapClick->WorldX, m_mapClick->WorldY);
}

void SegyWidget_GeometryParser::selectShotAt(double x, double y)
{
    // The old shot is dropped first. If the table is empty or no row is close, the method stops
    // here and the gather plot keeps its last picture.
    m_shotGather.reset();
    if (!m_shotTable || m_shotTable->row_count() == 0) return;
    m_shotTable->closest_row(x, y);
    if (!m_shotTable->m_closestFound) return;
    // The row number found in the table is used directly as the shot index of m_shotParser.
    // Sorting or filtering m_shotTable alone would load the wrong shot.
    m_shotGather = loadGather(m_shotTable->m_closestRow);
    if (m_shotGather)
        m_shotGather->sortTwoHeaders_Int64(Hdr::Station, Hdr::LineNumber, Hdr::Station, Hdr::PointNumber, true);
    // Also called when loading failed: with a null m_shotGather it clears the plot and m_gather.
    processGather();
    m_gatherPlot->mooz();
}

std::shared_ptr<Gather> SegyWidget_GeometryParser::loadGather(int64_t row)
{
    // A damaged grouping beside a whole shot table: the row has no shot.
    if (!m_shotParser || row < 0 || row >= static_cast<int64_t>(m_shotParser->ShotLineID.size()) ||
        row >= static_cast<int64_t>(m_shotParser->ShotLineLookupMap.size())) {
        std::cout << "SegyWidget_GeometryParser::loadGather bad shot index " << row << std::endl;
        return nullptr;
    }
    return loadParsedShot(*m_shotParser, m_segy, m_headerMap, row);
}

// Rebuilds one shot from its stored trace indices. The caller must pass a row that is valid for
// both ShotLineID and ShotLineLookupMap.
std::shared_ptr<Gather> loadParsedShot(const ShotParser& parser, const std::shared_ptr<Segy>& segy,
                                       const std::shared_ptr<SegyDictionary>& headerMap, int64_t row)
{
    auto gather = std::make_shared<Gather>();
    int32_t slot = 0;
    {
        // headerIndexAdd is called under the gather's mutex here and wherever else this code adds
        // a header. The returned slot is then reused for all traces.
        std::lock_guard<std::recursive_mutex> lock(gather->m_mutex);
        slot = gather->headerIndexAdd(Hdr::Trace, Hdr::IndexInFile, 3);
    }
    const auto shot = static_cast<size_t>(row);
    const std::map<int64_t, std::vector<int64_t>>& lines = parser.ShotLineLookupMap[shot];
    for (const int64_t line : parser.ShotLineID[shot]) {
        const auto found = lines.find(line);
        if (found == lines.end()) continue;
        for (const int64_t index : found->second) gather->newTrace()->setHeaderInt64(slot, index);
    }
    // Fills the placeholders from the file by the indices set above, so they must all exist before
    // this call. Without a file the traces keep only their indices.
    if (segy) segy->reloadGather(gather, headerMap);
    Tools_Gather::resample_traces(gather, kDisplayInterval);
    const int32_t n = gather->traceCount();
    for (int32_t i = 0; i < n; ++i) {
        const std::shared_ptr<Trace> trace = gather->getTrace(i, false);
        // Normalizing comes after resampling and before prepareSamples, so the prepared data
        // reflects the final values. A trace may have no samples.
        if (trace->m_samples) trace->m_samples->normalize();
        trace->prepareSamples();
    }
    return gather;
}

void SegyWidget_GeometryParser::processGather()
{
    if (m_building) return;
    if (!m_shotGather) {
        clear();
        return;
    }
    Tools_Gather::computeOffsetAndAzimuth_all(m_shotGather, false);
    // The sequence works on a copy, so m_shotGather stays unprocessed and each change in the
    // stream editor starts again from the raw shot instead of stacking on the last result.
    m_gather = m_streamEditor->m_sequence->processGather(m_shotGather->copy());
    m_streamEditor->showRunTime();
    // A sequence may return no gather. The raw shot is kept, so the next change in the stream can
    // still produce one.
    if (!m_gather) {
        m_gatherPlot->clearPlot();
        m_gatherPlot->mooz();
        return;
    }
    m_displayWidget->setTraceTable(m_gather);
    loadPlot();
}

void SegyWidget_GeometryParser::clear()
{
    m_gatherPlot->clearPlot();
    m_gatherPlot->mooz();
    m_gather.reset();
    m_shotGather.reset();
}

void SegyWidget_GeometryParser::handleDisplay()
{
    if (m_building) return;
    // loadPlot keeps the plot's scale setting, so a change of display options sets the scale
    // method again afterwards.
    loadPlot();
    m_gatherPlot->setScaleMethod_2();
    m_gatherPlot->mooz();
}

// ---- picks ----------------------------------------------------------------------------------

void SegyWidget_GeometryParser::addModels(QStringList names)
{
    m_modelPicks->clear();
    m_picks.clear();
    // The average is listed as one more entry after the models and gets its own table and colour.
    names.append(kAverageName);
    static const QColor colours[5] = {QColor(255, 0, 0, 255), QColor(0, 255, 0, 255), QColor(0, 0, 255, 255),
                                      QColor(255, 255, 0, 255), QColor(255, 0, 255, 255)};
    for (int i = 0; i < names.size(); ++i) {
        const std::string name = names[i].toStdString();
        m_picks[name].clear();
        // The five colours repeat: with five models the average is entry 5, and 5 % 5 = 0 gives it
        // the first colour again.
        m_modelPicks->addEntry(name, colours[i % 5], true);
    }
    // Loaded after the entries exist, so the options that sendGather saved can be applied to them.
    m_modelPicks->loadOptions(VelmoraAppData::instance().defaults_get());
}

void SegyWidget_GeometryParser::sendGather()
{
    // Stays disabled until picksFinished, so a second shot cannot be sent from the button while
    // picks are pending.
    m_sendButton->setEnabled(false);
    const std::shared_ptr<DataStore> defaults = VelmoraAppData::instance().defaults_get();
    // Both lists store their options in the shared defaults before the request, which is where
    // addModels reads them back after rebuilding the model list.
    m_importedPicks->saveOptions(defaults);
    m_modelPicks->saveOptions(defaults);
    if (m_pickService) m_pickService->sendShot(m_gather);
}

void SegyWidget_GeometryParser::picksFinished()
{
    m_sendButton->setEnabled(true);
    if (m_gather) {
        int32_t hIndex = 0, hAverage = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(m_gather->m_mutex);
            hIndex = m_gather->headerIndexAdd(Hdr::Trace, Hdr::IndexInFile, 3);
            hAverage = m_gather->headerIndexAdd(Hdr::Trace, kAverageName, 6);
        }
        // operator[] creates the average's table if it is missing, before the loop walks m_picks.
        // References into a std::map stay valid, so it can be filled while the other tables are
        // read.
        std::map<int64_t, PickValue>& average = m_picks[kAverageName];
        const int32_t n = m_gather->traceCount();
        for (int32_t i = 0; i < n; ++i) {
            const std::shared_ptr<Trace> trace = m_gather->getTrace(i, false);
            // Picks are keyed by the trace's index in the file, not by its position in the gather,
            // so they still match after the gather has been sorted.
            const int64_t id = trace->getHeaderInt64(hIndex);
            double sum = 0.0;
            int models = 0;
            for (const auto& [name, table] : m_picks) {
                // The average sits in the same map as the models and must not feed into itself.
                // For model times 0.10, 0.12 and 0.14 the sum is 0.36 and the mean 0.12.
                if (name == kAverageName) continue;
                ++models;
                const auto found = table.find(id);
                if (found != table.end()) sum += found->second.time;
            }
            const double mean = models > 0 ? sum / models : 0.0;
            // Kept in two places: in the pick table under the trace index, and in the trace header
            // that bears the average's name.
            average[id].time = static_cast<float>(mean);
            trace->setHeader(hAverage, mean);
        }
    }
    loadPlot();
}

// Applies the STA/LTA threshold by rewriting one header per model. The pick tables are only read,
// so lowering the slider again brings rejected picks back.
void SegyWidget_GeometryParser::updatePicks()
{
    if (!m_gather) return;
    const double threshold = m_staLtaSlider->value();
    if (!m_picks.empty()) {
        int32_t hIndex = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(m_gather->m_mutex);
            hIndex = m_gather->headerIndexAdd(Hdr::Trace, Hdr::IndexInFile, 3);
        }
        const int32_t n = m_gather->traceCount();
        for (const auto& [name, table] : m_picks) {
            // The average keeps the header its computation gave it: its
            // metric is never set, so the threshold would blank it.
            if (name == kAverageName) continue;
            int32_t h = 0;
            {
                std::lock_guard<std::recursive_mutex> lock(m_gather->m_mutex);
                h = m_gather->headerIndexAdd(Hdr::Trace, name, 6);
            }
            for (int32_t i = 0; i < n; ++i) {
                const std::shared_ptr<Trace> trace = m_gather->getTrace(i, false);
                const auto found = table.find(trace->getHeaderInt64(hIndex));
                // A trace this model has no pick for keeps whatever the header held.
                if (found == table.end()) continue;
                // The comparison is strict. At a threshold of 1.5, a pick at 0.25 with metric 1.6
                // writes 0.25, while one with metric 1.5 writes -9999.0.
                trace->setHeader(h, found->second.metric > threshold ? double(found->second.time) : -9999.0);
            }
        }
    }
    loadPlot();
}

// Redraws m_gather without processing it again. It calls mooz only when there is no gather, so
// callers that need it with a gather, such as selectShotAt and handleDisplay, do so themselves.
void SegyWidget_GeometryParser::loadPlot()
{
    if (m_building) return;
    m_gatherPlot->clearPlot();
    if (!m_gather) {
        m_gatherPlot->mooz();
        return;
    }
    // Sorts m_gather in place by line number, then point number. The processing sequence may have
    // changed the order, and trace positions held from before this call no longer apply.
    m_gather->sortTwoHeaders_Int64(Hdr::Station, Hdr::LineNumber, Hdr::Station, Hdr::PointNumber, true);
    // processGather replaces the m_gather pointer, so the header plot and every strip must be
    // given the new one on each redraw; otherwise they would go on showing the previous shot.
    m_headerPlot->m_gather = m_gather;
    for (auto* strip : m_headerTexts) strip->m_gather = m_gather;
    auto wiggles = std::make_shared<PR_Wiggles>();
    wiggles->setGather(m_gather);
    // The display options are applied to the new wiggles before the plot receives them, as nothing
    // carries over from the previous object.
    m_displayWidget->applyToDisplay(wiggles);
    // Both pick lists are drawn with the same set of names from the stream editor, read afresh on
    // each redraw.
    const std::set<std::string> shown = m_streamEditor->sharedPickNames();
    m_importedPicks->applyToWiggles(Hdr::Trace, wiggles, true, shown);
    m_modelPicks->applyToWiggles(Hdr::Trace, wiggles, false, shown);
    m_gatherPlot->addRenderable(wiggles, 0);
    // The same object is added as renderable and as overlay, so both layers share one gather and
    // one set of picks.
    m_gatherPlot->addOverlay(wiggles, 0);
    m_gatherPlot->repaintPlot();
}

}  // namespace Tarnwick
