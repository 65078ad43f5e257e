/*
 * Builds the editor's tabs around one `Segy` and one `SegyDictionary` and keeps the first page's
 * header views in step with the open file. A new file enters through open() and openFile(), or
 * through the geometry parser's filesChanged signal. Either way the status line is rewritten,
 * reloadAll() refills the three header views from the `Segy`, and the tabs that keep a view of
 * their own are told afterwards. The `Segy` must have its new name before any of these steps,
 * since each of them reads the file back from it. A timer started by the constructor sends a ping
 * message at a fixed interval.
 */
#include "qt/Segy/segywidget.h"

#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/ipc_sender.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "qt/Segy/segydictionaryeditorwidget.h"
#include "qt/Segy/segyscanrawheaderwidget.h"
#include "qt/Segy/segytestimportwidget.h"
#include "qt/Segy/segywidget_gatherview.h"
#include "qt/Segy/segywidget_gridanalysis.h"
#include "qt/Segy/segywidgetgeometryparser.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_path.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Synthetic/syntheticdialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>

namespace Tarnwick {

RootPath SegyWidget::databaseName(const RootPath& segy)
{
    QString stem;
    // Only the first piece is wanted, so the loop ends after one pass; a name without pieces
    // leaves the stem empty instead of reading past an empty list. "line.7.sgy" gives "line.db",
    // and "line.8.sgy" beside it gives the same database.
    for (const QString& piece : QString::fromStdString(segy.name()).split('.', Qt::SkipEmptyParts)) {
        stem = piece.trimmed();
        break;
    }
    return segy.sibling((stem + ".db").toStdString());
}

SegyWidget::SegyWidget(bool flag, QWidget* parent)
    : QTabWidget(nullptr),
      m_flag(flag),
      m_segy(std::make_shared<Segy>()),
      m_dictionary(std::make_shared<SegyDictionary>())
{
    (void)parent;
    setObjectName("SegyWidget");
    setStyleSheet("QSplitter::handle{background: teal;}");

    auto* first = new QSplitter(Qt::Vertical);
    // The file page comes first because it creates the status label, whose font is adjusted below,
    // and the edits and tables that reloadAll() uses.
    first->addWidget(createFilePage());
    m_dictionaryEditor = new SegyDictionaryEditorWidget(m_segy, m_dictionary);
    first->addWidget(m_dictionaryEditor);
    addTab(first, "Select SEG-Y file, define dictionary");

    m_scanRawHeaderWidget = new SegyScanRawHeaderWidget(m_segy, m_dictionary);
    addTab(m_scanRawHeaderWidget, "Scan header ranges");
    m_testImportWidget = new SegyTestImportWidget(m_segy, m_dictionary);
    addTab(m_testImportWidget, "Test prestack import");
    // One branch runs, so the page pointers of the other stay null; that is why openFile() and
    // handleFilesChanged() test a pointer before they call the page.
    if (!m_flag) {
        m_gatherView = new SegyWidget_GatherView(m_segy, m_dictionary);
        addTab(m_gatherView, "Trace viewer");
        m_gridAnalysis = new SegyWidget_GridAnalysis(m_segy, m_dictionary);
        addTab(m_gridAnalysis, "Grid extract");
    } else {
        m_geometryParser = new SegyWidget_GeometryParser(m_segy, m_dictionary);
        addTab(m_geometryParser, "Neural network test");
        connect(m_geometryParser, &SegyWidget_GeometryParser::parsersChanged, this,
                &SegyWidget::handleParserModified);
        // The parser works on the shared `Segy`, so a file it changes is already in place when
        // this signal arrives and only the views have to follow.
        connect(m_geometryParser, &SegyWidget_GeometryParser::filesChanged, this, &SegyWidget::handleFilesChanged);
    }

    Tools_Qt::adjustFontSize(m_statusLabel, 2, false);

    connect(IPC_Receiver::instance(), &IPC_Receiver::ipc_ping_test, this, &SegyWidget::ipc_ping_test);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &SegyWidget::options_save_to_storage);
    m_timer->start(5000);
}

SegyWidget::~SegyWidget() = default;

BoxLayoutWidget* SegyWidget::createFilePage()
{
    auto* page = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    BoxLayoutWidget* row = page->addHBoxLayoutWidget(0, 3, 3);
    row->addPushButton("Select SEG-Y file", 0, this, SLOT(open()));
    row->addSpacing(30);

    QPushButton* exports = row->addPushButton("Export options", 0);
    auto* exportMenu = new QMenu(exports);
    Tools_Qt::addAction(exportMenu, "Export small portion", this, SLOT(exportPiece()));
    Tools_Qt::addAction(exportMenu, "Break SEG-Y into equal segments", this, SLOT(exportChunks()));
    Tools_Qt::addAction(exportMenu, "Break SEG-Y into equal segments - shot order", this, SLOT(exportShotChunks()));
    Tools_Qt::addAction(exportMenu, "Create shot order file (memory based, only small segy)", this,
                        SLOT(export_shot_memory_sort()));
    Tools_Qt::addAction(exportMenu, "Create SEGY filtered using header", this, SLOT(exportFiltered()));
    Tools_Qt::addAction(exportMenu, "Break into multiple segy files using two headers", this,
                        SLOT(export_two_header()));
    Tools_Qt::addAction(exportMenu, "Generate SQLite prestack storage database file", this, SLOT(exportSQLITE()));
    exports->setMenu(exportMenu);

    QPushButton* synthetics = row->addPushButton("Synthetic generation", 0);
    auto* syntheticMenu = new QMenu(synthetics);
    Tools_Qt::addAction(syntheticMenu, "Create 3D synthetic", this, SLOT(create_synthetic_3D()));
    Tools_Qt::addAction(syntheticMenu, "Create collection of random synthetic 2D lines", this,
                        SLOT(create_synthetic_2D()));
    synthetics->setMenu(syntheticMenu);

    row->addPushButton("Sort order scan (SLOW!)", 0, this, SLOT(sort_scan()));
    m_statusLabel = row->addColorLabel("No file selected", 10, Qt::AlignCenter);
    // Why a file is refused can be long: it wraps instead of widening the window.
    m_statusLabel->setWordWrap(true);

    auto* views = new QSplitter(Qt::Horizontal);
    auto* text = new GroupBoxLayoutWidget("EBCDIC header", new QVBoxLayout, 3, 3);
    BoxLayoutWidget* radios = text->addHBoxLayoutWidget(0, 3, 3);
    m_ebcdicRadio = radios->addRadioButton("EBCDIC", 0, this, SLOT(reloadAll()));
    m_asciiRadio = radios->addRadioButton("ASCII", 0, this, SLOT(reloadAll()));
    m_ebcdicRadio->setChecked(true);
    radios->addStretch(10);
    m_textHeaderList = new QListWidget;
    QFont typewriter(QStringLiteral("Courier"));
    typewriter.setStyleHint(QFont::TypeWriter);
    m_textHeaderList->setFont(typewriter);
    // The pane shows a whole 80-column card (the generator's last words,
    // "Pick_User 233", sit at its end), with room for the scroll bar.
    const int card = QFontMetrics(typewriter).horizontalAdvance(QString(80, QLatin1Char('M')));
    // The minimum is the card, the frame on both sides, the scroll bar and 8 spare pixels: with
    // 8-pixel letters, a 1-pixel frame and a 14-pixel bar that is 640 + 2 + 14 + 8 = 664.
    m_textHeaderList->setMinimumWidth(card + 2 * m_textHeaderList->frameWidth() +
                                      m_textHeaderList->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8);
    text->addWidget(m_textHeaderList, 10);
    views->addWidget(text);

    auto* binary = new GroupBoxLayoutWidget("SEG-Y file header", new QVBoxLayout, 3, 3);
    m_binaryHeaderTable = new SimpleTableWidget;
    binary->addWidget(m_binaryHeaderTable, 10);
    views->addWidget(binary);

    auto* traces = new GroupBoxLayoutWidget("Trace header data", new QVBoxLayout, 3, 3);
    BoxLayoutWidget* typeRow = traces->addHBoxLayoutWidget(0, 3, 3);
    m_rawTypeCombo = new QComboBox;
    // The order of these items must match `kRawTypes`, which is read by the combo's index:
    // "Float_IBM" at index 2 takes code 5 and "Float_IEEE" at index 3 takes code 4. The items are
    // added before the signal is connected because the first one changes the current index, and
    // reloadAll() would then reach the first-trace edit and the trace table before they exist.
    m_rawTypeCombo->addItems({"Int32", "Int16", "Float_IBM", "Float_IEEE", "Int8"});
    typeRow->addWidget(m_rawTypeCombo, 2);
    connect(m_rawTypeCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, &SegyWidget::rawTypeCombo);
    typeRow->addLabel("First trace:", 0, Qt::AlignCenter);
    m_firstTraceEdit = typeRow->addLineEdit("1", 2, this, SLOT(first_raw_changed()));
    m_traceHeaderTable = new SimpleTableWidget;
    traces->addWidget(m_traceHeaderTable, 10);
    views->addWidget(traces);

    page->addWidget(views, 10);
    return page;
}

void SegyWidget::open()
{
    const QString name = Tools_Path::getOpenFileName(this, "Select SEG-Y file", "sgy");
    // A cancelled dialog gives an empty name and leaves the open file and its views as they are.
    if (name.isEmpty()) return;
    openFile(name);
}

void SegyWidget::openFile(const QString& name)
{
    // The status line names an unreadable file itself.
    m_segy->setFileName(VelmoraAppData::root_path_of(name.toStdString()), false);
    showFileStatus();
    // The database name is taken from the path the `Segy` now holds, so this has to follow
    // setFileName().
    m_sqlitePath = databaseName(m_segy->path());
    reloadAll();
    if (m_gatherView) m_gatherView->handleNewSegy();
    if (m_geometryParser) m_geometryParser->handleNewSegyFile();
}

void SegyWidget::showFileStatus()
{
    // Three outcomes: a readable file shows its path and trace count in blue, a failure without a
    // reason shows the bare message in red, and a failure with a reason adds that reason.
    if (m_segy->valid() && m_segy->path().valid())
        label_setText_blue(m_statusLabel, QString::fromStdString(m_segy->path().text() + " ---- " +
                                                                 int_to_text_grouped(m_segy->traceCount()) +
                                                                 " traces"));
    else if (m_segy->status().empty())
        label_setText_red(m_statusLabel, "SEGY file not valid");
    else
        label_setText_red(m_statusLabel, QString::fromStdString("SEGY file not valid: " + m_segy->status()));
}

void SegyWidget::handleFilesChanged()
{
    showFileStatus();
    // The map widgets show values of the open file, so they are refreshed along with the header
    // views. The geometry parser is not called back, since it sent the signal.
    m_dictionaryEditor->m_mapWidgets->updateWidgets();
    reloadAll();
    if (m_gatherView) m_gatherView->handleNewSegy();
}

void SegyWidget::handleParserModified() {}

void SegyWidget::test_sqlite() {}

int SegyWidget::firstTrace()
{
    // The cap keeps the later cast to int in range: 3,000,000,000 traces give an upper limit of
    // 2,000,000,000. Without traces the inner maximum raises the limit to 1, so the range is 1 to
    // 1 and never turns upside down.
    const int64_t traces = std::min<int64_t>(m_segy->traceCount(), 2000000000);
    return Tools_Qt::readIntClamped(m_firstTraceEdit, 1, 1, static_cast<int>(std::max<int64_t>(traces, 1)));
}

void SegyWidget::first_raw_changed()
{
    const int n = firstTrace();
    // The edit counts traces from 1 and the map widgets from 0, so 1 typed becomes 0 here. The
    // value is set before updateWidgets() so that the refresh uses it.
    m_dictionaryEditor->m_mapWidgets->m_firstTrace = n - 1;
    m_dictionaryEditor->m_mapWidgets->updateWidgets();
    reloadAll();
}

void SegyWidget::rawTypeCombo(int) { reloadAll(); }

void SegyWidget::reloadAll()
{
    const bool valid = m_segy->valid() && m_segy->path().valid();
    // Without a valid file an empty table is set, so the values of the file shown before do not
    // stay on screen.
    m_binaryHeaderTable->setTable(valid ? m_segy->headerTable() : std::make_shared<Table>("Header", 0), true, true);
    m_textHeaderList->clear();
    for (const std::string& line : m_segy->textHeaderLines(m_asciiRadio->isChecked()))
        m_textHeaderList->addItem(QString::fromStdString(line));
    const int n = firstTrace();
    // A combo without a selection reports -1; the clamp turns that into 0 and keeps the index
    // within the five entries of `kRawTypes`.
    const int index = std::clamp(m_rawTypeCombo->currentIndex(), 0, 4);
    m_traceHeaderTable->setTable(valid ? m_segy->rawHeaderTable(n - 1, 5, kRawTypes[index])
                                       : std::make_shared<Table>("Trace", 0),
                                 true, true);
}

void SegyWidget::sort_scan()
{
    AskUser& ask = AskUser::instance();
    if (!m_segy->valid() || !m_segy->path().valid()) {
        ask.critical(this, "Cannot scan", "Invalid segy");
        return;
    }
    if (!m_dictionary) {
        ask.critical(this, "Cannot scan", "Invalid dictionary");
        return;
    }
    // The scan sorts by the map's prestack entries, so a map without them is refused before the
    // slow pass over the file starts.
    if (!m_dictionary->coordinateNames(false, false)) {
        ask.critical(this, "Cannot scan", "Dictionary does not have prestack entries");
        return;
    }
    // The scan blocks the window until it is done. Override cursors are stacked, so this one must
    // be matched by exactly one restore, which comes before the result box so that the box appears
    // with the normal cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_segy->setSortOptions(m_dictionary, true, nullptr, false, false);
    m_segy->generate_sort_information();
    QApplication::restoreOverrideCursor();
    // The shot order is asked first, so a file that is in both orders is reported as shot ordered.
    if (m_segy->shotOrdered())
        ask.message(this, "Sort results", "The file is shot ordered");
    else if (m_segy->stationOrdered())
        ask.message(this, "Sort results", "The file is station ordered");
    else
        ask.critical(this, "Sort results", "The file is NOT shot or station ordered");
}

void SegyWidget::options_save_to_storage()
{
    // The count is sent before it is raised, so the first message carries 0, about five seconds
    // after the window is built.
    IPC_Sender::instance()->send_pingTest(m_pingCount);
    ++m_pingCount;
}

void SegyWidget::ipc_ping_test(std::shared_ptr<DataStore> message)
{
    if (!message) ipc_log() << "SegyWidget::ipc_ping_test nullptr " << std::endl;
}

void SegyWidget::create_synthetic_3D() { Tools_Qt::create_synthetic_3D(nullptr, 0); }

void SegyWidget::create_synthetic_2D() { Tools_Qt::create_synthetic_2D(); }

}  // namespace Tarnwick
