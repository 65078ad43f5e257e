/*
 * Provides the controls around a gather display: trace order and axis, background, grouping, the
 * list of shots or stations, array forming, and the painted header strips. The option widgets keep
 * their state in Qt controls, copy it into a PR_Wiggles, an Options or a DataStore when asked, and
 * emit changed after an edit. Flags such as m_block hold signals back while code sets the
 * controls. Key commands step through the groups first and ask for another gather once the groups
 * run out; the navigation list answers a choice by emitting an ID.
 */
#include "qt/Graphics/gatherwidgets.h"

#include "data/Gather/gather.h"
#include "data/Gather/gather_iterator.h"
#include "data/Gather/tools_gather.h"
#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "qt/Graphics/courierheighttable.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/colorpicker.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/headerselector.h"
#include "qt/Shared/modelselectors.h"
#include "qt/Shared/mergejobs.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <limits>
#include <mutex>

namespace Tarnwick {

namespace {

const char* kSource = "qt/Graphics/gatherwidgets";

// A whole pixel of a strip coordinate, held within the pixel limits.
int stripPixel(double v) { return screenPixel(v); }

// The single-line width of texts in one font (QFontMetrics::size). Texts of
// ASCII characters are summed from per-character advances measured once (the
// header texts are digits, signs and points, which fonts neither kern nor
// join) and rounded up as the text layout rounds its width; others are
// measured whole.
class TextWidths {
public:
    // m_metrics gives fractional advances for summing and m_exact the size of a whole text. Both
    // are bound to the paint device, so that widths agree with what the painter draws there.
    TextWidths(const QFont& font, QPaintDevice* device) : m_metrics(font, device), m_exact(font, device)
    {
        // A negative entry marks a character not measured yet. width and numberWidth fill the
        // entries on first use and share them.
        m_advance.fill(-1.0);
    }

    int width(const QString& text)
    {
        qreal sum = 0;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            // One character outside the 128 entries sends the whole text to the exact measurement,
            // and the sum so far is dropped.
            if (u >= m_advance.size()) return m_exact.size(Qt::TextSingleLine, text).width();
            qreal& a = m_advance[u];
            if (a < 0) a = m_metrics.horizontalAdvance(c);
            sum += a;
        }
        // Rounded once, after summing: three advances of 7.2 give 22, while rounding each of them
        // first would give 24.
        return static_cast<int>(std::ceil(sum));
    }

    // The narrowest (or widest) width of a text of `length` characters
    // among digits, "-" and ".".
    int numberWidth(int length, bool widest)
    {
        // The twelve characters are measured on the first call and just the extremes are kept; a
        // negative m_narrow means that this has not happened yet. In a fixed-pitch font both
        // extremes agree, which spares the caller measuring the text.
        if (m_narrow < 0) {
            m_narrow = 1e30;
            m_wide = 0;
            for (const char c : {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '-', '.'}) {
                qreal& a = m_advance[static_cast<size_t>(c)];
                if (a < 0) a = m_metrics.horizontalAdvance(QChar(c));
                m_narrow = std::min(m_narrow, a);
                m_wide = std::max(m_wide, a);
            }
        }
        return static_cast<int>(std::ceil(length * (widest ? m_wide : m_narrow)));
    }

private:
    qreal m_narrow = -1;
    qreal m_wide = 0;
    QFontMetricsF m_metrics;
    QFontMetrics m_exact;
    std::array<qreal, 128> m_advance{};
};

// Hints that a trace's fields, its header row object and one header cell will
// be read soon; they change nothing.
inline void prefetch(const void* address)
{
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}
// First of three stages: the trace's own fields have to be at hand before prefetchRow can read the
// row pointer from them without waiting.
inline void prefetchTrace(const Trace& t)
{
    prefetch(&t.m_headers);
    prefetch(&t.m_displayed);
}
inline void prefetchRow(const Trace& t)
{
    if (t.m_headers) prefetch(t.m_headers.get());
}
// Reads the row's length and data pointer, which is why the row object is asked for some traces
// earlier. The range test keeps the address inside the row when the slot is -1 or the row is
// shorter.
inline void prefetchCell(const Trace& t, int32_t slot)
{
    const Array_Double_1D* row = t.m_headers.get();
    if (row && slot >= 0 && static_cast<uint64_t>(slot) < row->length) prefetch(row->m_data + slot);
}

// Without a picker this gives an invalid QColor, not black.
QColor storedColour(const ColorPicker* picker) { return picker ? picker->m_color : QColor(); }

}  // namespace

// ============================================================================
// GatherDisplayWidget
// ============================================================================

GatherDisplayWidget::GatherDisplayWidget(bool stretch, const QString& gatherKind, const QString& axisTable,
                                         const QString& axisColumn, const QString& sort1Table,
                                         const QString& sort1Column, const QString& sort2Table,
                                         const QString& sort2Column)
    : BoxLayoutWidget(new QVBoxLayout, 0, 0)
{
    // Held until the constructor ends, because controls are connected while they are still being
    // filled and changed must not leave a half-built widget.
    m_block = true;
    // The traces of a station gather differ by shot and those of a shot gather by station, so an
    // empty sort table is replaced by the opposite kind. A kind other than Station counts as a
    // shot gather.
    const QString otherKind = gatherKind == QLatin1String("Station") ? QStringLiteral("Shot")
                                                                      : QStringLiteral("Station");
    // The defaults are kept as members because loadOptionsFromStore falls back to them for keys
    // that the store lacks.
    m_defAxisTable = axisTable;
    m_defAxisColumn = axisColumn;
    m_defSort1Table = sort1Table.isEmpty() ? otherKind : sort1Table;
    m_defSort1Column = sort1Column;
    m_defSort2Table = sort2Table.isEmpty() ? otherKind : sort2Table;
    m_defSort2Column = sort2Column;

    GridLayoutGroupBox* axis = addGridLayoutGroupBox(QStringLiteral("Horizontal axis selection"), 0, 0, 0);
    axis->m_layout->setColumnStretch(0, 0);
    axis->m_layout->setColumnStretch(1, 10);
    axis->m_layout->setColumnStretch(2, 10);
    m_axisCombo = axis->addLabeledComboBox(QStringLiteral("Select axis method"), 0);
    m_axisCombo->addItem(QStringLiteral("Uniform trace spacing"));
    m_axisCombo->addItem(QStringLiteral("Use header value"));
    m_axisCombo->setCurrentIndex(0);
    auto selector = [&](const QString& label, int row, const QString& table, const QString& column) {
        auto* h = new HeaderSelectorWidget_Grid(*axis, row, label, QString(), true);
        h->setParent(this);
        h->setTable(table);
        h->setColumn(column);
        // Connected after the table and column are set, so these first assignments do not reach
        // handleGeneric.
        connect(h, SIGNAL(changed()), this, SLOT(handleGeneric()));
        return h;
    };
    m_axisHeaderWidget = selector(QStringLiteral("Axis header"), 1, m_defAxisTable, m_defAxisColumn);
    m_sort1HeaderWidget = selector(QStringLiteral("Sort header #1"), 2, m_defSort1Table, m_defSort1Column);
    m_sort2HeaderWidget = selector(QStringLiteral("Sort header #2"), 3, m_defSort2Table, m_defSort2Column);

    GridLayoutGroupBox* wiggle = addGridLayoutGroupBox(QStringLiteral("Wiggle display"), 0, 0, 0);
    m_wiggleOverlap = wiggle->addLabeledLineEdit(QStringLiteral("Wiggle overlap"), QStringLiteral("1.2"), 0, this,
                                                 SLOT(handleGeneric()));
    m_wiggleClip = wiggle->addLabeledLineEdit(QStringLiteral("Wiggle clipping"), QStringLiteral("1.3"), 1, this,
                                              SLOT(handleGeneric()));
    m_wiggleApplyClip = wiggle->addCheckBox(QStringLiteral("Apply"), 1, 2, this, SLOT(handleGeneric()));
    m_wiggleApplyClip->setChecked(false);
    m_fillPos = wiggle->addCheckBox(QStringLiteral("Fill positive"), 2, 0, this, SLOT(handleGeneric()));
    m_fillPos->setChecked(true);
    m_colorPos = new ColorPicker(QColor(0, 0, 0, 255));
    wiggle->addWidget(m_colorPos, 2, 1);
    m_fillNeg = wiggle->addCheckBox(QStringLiteral("Fill negative"), 3, 0, this, SLOT(handleGeneric()));
    m_fillNeg->setChecked(false);
    m_colorNeg = new ColorPicker(QColor(255, 0, 0, 255));
    wiggle->addWidget(m_colorNeg, 3, 1);
    connect(m_colorPos, SIGNAL(colorChanged()), this, SLOT(handleGeneric()));
    connect(m_colorNeg, SIGNAL(colorChanged()), this, SLOT(handleGeneric()));

    GridLayoutGroupBox* extra = addGridLayoutGroupBox(QStringLiteral("Additional"), 0, 0, 0);
    m_wiggleMinSpacing = extra->addLabeledLineEdit(QStringLiteral("Minimum trace spacing (pixel)"),
                                                   QStringLiteral("1"), 0, this, SLOT(handleGeneric()));
    m_chkIndividualScaling =
        extra->addCheckBox(QStringLiteral("Individual trace scaling"), 1, 1, this, SLOT(handleGeneric()));
    m_chkIndividualScaling->setChecked(true);
    m_chkDrawColor = extra->addCheckBox(QStringLiteral("Color scale (requires uniform trace spacing)"), 2, 1, this,
                                        SLOT(handleGeneric()));
    m_chkDrawColor->setChecked(false);
    connect(m_axisCombo, SIGNAL(currentIndexChanged(int)), this, SLOT(handleHorizontalAxisCombo(int)));

    // Called by hand, since the combo was connected after its index was set and its handler has
    // not run. Index 0 turns the two sort headers on and the axis header off.
    setInUseStates(m_axisCombo->currentIndex());
    m_wiggleClip->setEnabled(m_wiggleApplyClip->isChecked());
    Tools_Qt::adjustFontSize(this, -1, true);
    if (stretch) {
        addStretch(10);
        Tools_Qt::adjustFontSize(this, -1, true);
    }
    m_block = false;
}

GatherDisplayWidget::~GatherDisplayWidget() = default;

// Method 1 places traces by a header value and needs the axis header; method 0 spaces them evenly
// in sorted order and needs the two sort headers. The selectors that the method does not read are
// marked as not in use.
void GatherDisplayWidget::setInUseStates(int method)
{
    m_axisHeaderWidget->setInUse(method == 1);
    m_sort1HeaderWidget->setInUse(method == 0);
    m_sort2HeaderWidget->setInUse(method == 0);
}

// Shared slot of the edits, check boxes, colour pickers and header selectors. The clip field
// follows its Apply box here, so it can be edited just while clipping is on.
void GatherDisplayWidget::handleGeneric()
{
    if (m_block) return;
    m_wiggleClip->setEnabled(m_wiggleApplyClip->isChecked());
    Q_EMIT changed();
}

void GatherDisplayWidget::handleHorizontalAxisCombo(int index)
{
    if (m_block) return;
    setInUseStates(index);
    Q_EMIT changed();
}

// A null gather is stored, but the selectors then keep the header map they had. Otherwise the
// three of them are given the same dictionary.
void GatherDisplayWidget::setTraceTable(std::shared_ptr<Gather> gather)
{
    m_gather = std::move(gather);
    if (!m_gather) return;
    m_axisHeaderWidget->setHeaderMap(m_gather->m_dictionary);
    m_sort1HeaderWidget->setHeaderMap(m_gather->m_dictionary);
    m_sort2HeaderWidget->setHeaderMap(m_gather->m_dictionary);
}

// Besides copying the options, this can sort the gather held by the display object, so whoever
// shares that gather sees the new trace order as well.
void GatherDisplayWidget::applyToDisplay(const std::shared_ptr<PR_Wiggles>& wiggles)
{
    if (!wiggles) return;
    PR_Wiggles& w = *wiggles;
    w.m_individualScaling = m_chkIndividualScaling->isChecked();
    w.m_densityDisplay = m_chkDrawColor->isChecked();
    w.m_overlap = static_cast<float>(Tools_Qt::readDoubleClamped(m_wiggleOverlap, 1.5, 0.5, 20.0));
    w.m_clip = static_cast<float>(Tools_Qt::readDoubleClamped(m_wiggleClip, 1.5, 0.5, 20.0));
    w.m_applyClip = m_wiggleApplyClip->isChecked();
    w.m_fillPositive = m_fillPos->isChecked();
    w.m_colorPositive = m_colorPos->m_color;
    w.m_fillNegative = m_fillNeg->isChecked();
    w.m_colorNegative = m_colorNeg->m_color;
    w.m_minSpacing = Tools_Qt::readIntClamped(m_wiggleMinSpacing, 1, 1, 100);
    // In header mode the value places the traces, so the method returns before the sort and leaves
    // m_alternateTable and m_alternateColumn as they were.
    if (m_axisCombo->currentIndex() != 0) {
        w.m_axisMode = 1;
        w.m_axisTable = m_axisHeaderWidget->tableName().toStdString();
        w.m_axisColumn = m_axisHeaderWidget->columnName().toStdString();
        return;
    }
    w.m_axisMode = 0;
    // With m_disableSort set the trace order belongs to someone else; the header for the
    // alternating background is not updated either.
    if (m_disableSort) return;
    const std::string t1 = m_sort1HeaderWidget->tableName().toStdString();
    const std::string c1 = m_sort1HeaderWidget->columnName().toStdString();
    const std::string t2 = m_sort2HeaderWidget->tableName().toStdString();
    const std::string c2 = m_sort2HeaderWidget->columnName().toStdString();
    if (w.m_gather) w.m_gather->sortTwoHeaders(t1, c1, t2, c2, true);
    // The primary sort header also serves the alternating background, which GatherBackgroundWidget
    // offers under that name.
    w.m_alternateTable = t1;
    w.m_alternateColumn = c1;
}

// The combo is tested as well as the names, because the axis selector keeps its last choice while
// uniform spacing is in use.
bool GatherDisplayWidget::axisIsCdpX() const
{
    return m_axisCombo->currentIndex() == 1 && m_axisHeaderWidget->tableName() == QLatin1String("Trace") &&
           m_axisHeaderWidget->columnName() == QLatin1String("CdpX");
}

bool GatherDisplayWidget::axisIsCdpY() const
{
    return m_axisCombo->currentIndex() == 1 && m_axisHeaderWidget->tableName() == QLatin1String("Trace") &&
           m_axisHeaderWidget->columnName() == QLatin1String("CdpY");
}

void GatherDisplayWidget::loadOptionsFromStore(const std::shared_ptr<DataStore>& store)
{
    if (!store) return;
    // Both handlers return while this is set, so they send no changed during a load; the caller
    // applies the loaded options itself.
    m_block = true;
    Tools_Qt::loadColorPicker(m_colorPos, store->tree_get("m_colorPos"));
    Tools_Qt::loadColorPicker(m_colorNeg, store->tree_get("m_colorNeg"));
    Tools_Qt::loadCheckBox(m_wiggleApplyClip, store, "m_wiggleApplyClip", true);
    Tools_Qt::loadCheckBox(m_fillPos, store, "m_fillPos", true);
    Tools_Qt::loadCheckBox(m_fillNeg, store, "m_fillNeg", false);
    Tools_Qt::loadCheckBox(m_chkIndividualScaling, store, "m_chkIndividualScaling", true);
    Tools_Qt::loadCheckBox(m_chkDrawColor, store, "m_chkDrawColor", false);
    Tools_Qt::loadLineEdit(m_wiggleOverlap, store, "m_wiggleOverlap", "1.2");
    Tools_Qt::loadLineEdit(m_wiggleClip, store, "m_wiggleClip", "1.2");
    Tools_Qt::loadLineEdit(m_wiggleMinSpacing, store, "m_wiggleMinSpacing", "3");
    // An index the combo does not have leaves it as it is.
    const int method = static_cast<int>(store->value_get_int("m_axisCombo", 0));
    if (method >= 0 && method < m_axisCombo->count()) m_axisCombo->setCurrentIndex(method);
    // Each header uses two keys, such as m_axisHeaderWidget_table and m_axisHeaderWidget_column. A
    // missing key gives the default that the constructor stored.
    auto header = [&](HeaderSelectorWidget_Grid* h, const std::string& key, const QString& table,
                      const QString& column) {
        h->setTable(QString::fromStdString(store->value_get(key + "_table", table.toStdString())));
        h->setColumn(QString::fromStdString(store->value_get(key + "_column", column.toStdString())));
    };
    header(m_axisHeaderWidget, "m_axisHeaderWidget", m_defAxisTable, m_defAxisColumn);
    header(m_sort1HeaderWidget, "m_sort1HeaderWidget", m_defSort1Table, m_defSort1Column);
    header(m_sort2HeaderWidget, "m_sort2HeaderWidget", m_defSort2Table, m_defSort2Column);
    m_block = false;
}

// The keys have to stay equal to those in loadOptionsFromStore; an option saved under another name
// would come back as its default.
void GatherDisplayWidget::saveOptionsToStore(const std::shared_ptr<DataStore>& store)
{
    if (!store) {
        std::cout << "GatherDisplayWidget::saveOptionsToStore ds.get() == nullptr" << std::endl;
        return;
    }
    Tools_Qt::saveColorPicker(m_colorPos, store->tree_get("m_colorPos"));
    Tools_Qt::saveColorPicker(m_colorNeg, store->tree_get("m_colorNeg"));
    Tools_Qt::saveCheckBox(m_wiggleApplyClip, store, "m_wiggleApplyClip");
    Tools_Qt::saveCheckBox(m_fillPos, store, "m_fillPos");
    Tools_Qt::saveCheckBox(m_fillNeg, store, "m_fillNeg");
    Tools_Qt::saveCheckBox(m_chkIndividualScaling, store, "m_chkIndividualScaling");
    Tools_Qt::saveCheckBox(m_chkDrawColor, store, "m_chkDrawColor");
    Tools_Qt::saveLineEdit(m_wiggleOverlap, store, "m_wiggleOverlap");
    Tools_Qt::saveLineEdit(m_wiggleClip, store, "m_wiggleClip");
    Tools_Qt::saveLineEdit(m_wiggleMinSpacing, store, "m_wiggleMinSpacing");
    store->value_set_int("m_axisCombo", m_axisCombo->currentIndex());
    auto header = [&](HeaderSelectorWidget_Grid* h, const std::string& key) {
        store->value_set(key + "_table", h->tableName().toStdString());
        store->value_set(key + "_column", h->columnName().toStdString());
    };
    header(m_axisHeaderWidget, "m_axisHeaderWidget");
    header(m_sort1HeaderWidget, "m_sort1HeaderWidget");
    header(m_sort2HeaderWidget, "m_sort2HeaderWidget");
}

// ============================================================================
// GatherBackgroundWidget
// ============================================================================

GatherBackgroundWidget::GatherBackgroundWidget() : GridLayoutGroupBox(QStringLiteral("Background color options"), 3, 3)
{
    m_block = true;
    m_rbNone = addRadioButton(QStringLiteral("No background color"), 0, 0, this, SLOT(handleGeneric()));
    m_rbAlternate =
        addRadioButton(QStringLiteral("Alternate - uses primary sort header"), 1, 0, this, SLOT(handleGeneric()));
    m_colorPicker = new ColorPicker(QColor(0, 255, 255, 255));
    addWidget(m_colorPicker, 1, 1);
    m_rbBranch = addRadioButton(QStringLiteral("Use branch assignment"), 2, 0, this, SLOT(handleGeneric()));
    m_rbNone->setChecked(true);
    connect(m_colorPicker, SIGNAL(colorChanged()), this, SLOT(handleGeneric()));
    Tools_Qt::adjustFontSize(this, -1, true);
    m_block = false;
}

GatherBackgroundWidget::~GatherBackgroundWidget() = default;

void GatherBackgroundWidget::handleGeneric()
{
    if (!m_block) Q_EMIT changed();
}

// The three buttons become two flags, and both false stands for no background colour. The
// alternate colour is passed on whatever is chosen.
void GatherBackgroundWidget::applyToDisplay(const std::shared_ptr<PR_Wiggles>& wiggles)
{
    if (!wiggles) return;
    wiggles->m_branchBackground = m_rbBranch->isChecked();
    wiggles->m_alternateBackground = m_rbAlternate->isChecked();
    wiggles->m_alternateColor = storedColour(m_colorPicker);
}

void GatherBackgroundWidget::loadOptionsFromStore(const std::shared_ptr<DataStore>& store)
{
    if (!store) return;
    m_block = true;
    Tools_Qt::loadColorPicker(m_colorPicker, store->tree_get("m_colorPicker"));
    m_block = false;
}

void GatherBackgroundWidget::saveOptionsToStore(const std::shared_ptr<DataStore>& store)
{
    if (store) Tools_Qt::saveColorPicker(m_colorPicker, store->tree_get("m_colorPicker"));
}

// ============================================================================
// GatherGroupingWidget
// ============================================================================

namespace {

// handleKeyCommand compares an action with these texts exactly, so whoever sends the actions must
// use the same wording.
const QString kNextGroup = QStringLiteral("Move to next group");
const QString kPriorGroup = QStringLiteral("Move to prior group");
const QString kNextGather = QStringLiteral("Move to next gather");
const QString kPriorGather = QStringLiteral("Move to prior gather");

// A group value as the int32 selector of Gather::headerMinMaxWhere; values
// beyond int32 are held at its limits (no trace reads them there).
int32_t selectorValue(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// An offset as the list shows it: plus 0.5, truncated.
long long shownOffset(double v) { return static_cast<long long>(v + 0.5); }

}  // namespace

GatherGroupingWidget::GatherGroupingWidget(bool autoHeader)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_autoHeader(autoHeader)
{
    m_block = true;
    GridLayoutWidget* grid = addGridLayoutWidget(0, 3, 3);
    m_methodCombo = grid->addLabeledComboBox(QStringLiteral("Grouping method"), 0);
    // The item order is the numbering of the grouping methods: method() returns the bare index,
    // which is compared with GroupingOff, HeaderValue and TraceCount.
    m_methodCombo->addItem(QStringLiteral("Grouping off"));
    m_methodCombo->addItem(QStringLiteral("Use header value"));
    m_methodCombo->addItem(QStringLiteral("Use trace count"));
    m_methodCombo->setCurrentIndex(HeaderValue);
    m_headerSelector =
        new HeaderSelectorWidget_Grid(*grid, 1, QStringLiteral("Table"), QStringLiteral("Column"), false);
    m_headerSelector->setParent(this);
    m_headerSelector->setTable(QStringLiteral("Station"));
    m_headerSelector->setColumn(QStringLiteral("LineNumber"));
    connect(m_headerSelector, SIGNAL(changed()), this, SLOT(prepGrouping()));
    m_countEdit = grid->addLabeledLineEdit(QStringLiteral("Count (used if \"trace count\")"), QStringLiteral("200"),
                                           3, this, SLOT(prepGrouping()));
    checkCountOnAccept(m_countEdit, QStringLiteral("Count (used if \"trace count\")"), kCountMinimum, kCountMaximum);
    // The other methods do not read the count, so its check is asked for just while trace count is
    // chosen.
    askChecksWhile(m_countEdit, [this] { return method() == TraceCount; });
    m_groupsEdit = grid->addLabeledLineEdit(QStringLiteral("Groups per gather (used if \"header value\")"),
                                            QStringLiteral("1"), 4, this, SLOT(prepGrouping()));
    m_list = new QListWidget;
    addWidget(m_list, 10);
    connect(m_list, SIGNAL(currentRowChanged(int)), this, SLOT(handleList(int)));
    connect(m_methodCombo, SIGNAL(currentIndexChanged(int)), this, SLOT(handleMethod(int)));
    applyMethodStates(m_methodCombo->currentIndex());
    Tools_Qt::adjustFontSize(this, -1, true);
    m_block = false;
}

GatherGroupingWidget::~GatherGroupingWidget() = default;

int GatherGroupingWidget::method() const { return m_methodCombo->currentIndex(); }

QString GatherGroupingWidget::tableName() const { return m_headerSelector->tableName(); }

QString GatherGroupingWidget::columnName() const { return m_headerSelector->columnName(); }

void GatherGroupingWidget::applyMethodStates(int method)
{
    // Trace count uses the header too, as the sort key before the gather is cut, so the selector
    // is out of use just with grouping off.
    m_headerSelector->setInUse(method != GroupingOff);
    m_countEdit->setEnabled(method == TraceCount);
}

void GatherGroupingWidget::handleMethod(int index)
{
    // prepGrouping sets the combo itself on its first run; without this test it would be entered
    // again from there.
    if (m_block) return;
    applyMethodStates(index);
    prepGrouping();
}

// m_blockList is apart from m_block because selectSilently needs to quiet just the list. It is set
// wherever code changes the row and sends changed itself.
void GatherGroupingWidget::handleList(int)
{
    if (!m_blockList) Q_EMIT changed();
}

// prepGrouping runs for a null gather too: it empties the list and tells the listeners that the
// groups are gone.
void GatherGroupingWidget::setTraceTable(std::shared_ptr<Gather> gather)
{
    m_gather = std::move(gather);
    if (m_gather) m_headerSelector->setHeaderMap(m_gather->m_dictionary);
    prepGrouping();
}

// Rebuilds the group list and sends changed at the end of each path. In header mode row i of the
// list stands for m_values[i]; with trace count m_values stays empty and the row number times
// m_count gives the first trace.
void GatherGroupingWidget::prepGrouping()
{
    m_block = true;
    m_blockList = true;
    m_list->clear();
    m_values.clear();
    m_groups = 0;
    auto release = [this] {
        m_block = false;
        m_blockList = false;
    };
    if (!m_gather || m_gather->traceCount() == 0) {
        // Released here too, so that the controls answer once a gather with
        // traces arrives.
        release();
        Q_EMIT changed();
        return;
    }
    if (m_methodCombo->currentIndex() == GroupingOff) {
        release();
        Q_EMIT changed();
        return;
    }
    // Runs once, at the first gather with traces while grouping is on, so a header the user picks
    // later is not overridden.
    if (m_firstGrouping && m_autoHeader) {
        m_methodCombo->setCurrentIndex(HeaderValue);
        applyMethodStates(HeaderValue);
        auto prefer = [this](const char* table) {
            m_headerSelector->setTable(QString::fromLatin1(table));
            m_headerSelector->setColumn(QString::fromLatin1(Hdr::LineNumber));
        };
        // A gather whose traces agree in one kind is grouped by the line number of the other. When
        // both tests hold the second assignment wins, and Station is used.
        if (Tools_Gather::confirmPointSame(m_gather, Hdr::Station, false)) prefer(Hdr::Shot);
        if (Tools_Gather::confirmPointSame(m_gather, Hdr::Shot, false)) prefer(Hdr::Station);
    }
    m_firstGrouping = false;
    // The names are kept because groupedGather and the look-ups must use the header this list was
    // built from, not what the combos say by then.
    m_groupTable = m_headerSelector->tableName().toStdString();
    m_groupColumn = m_headerSelector->columnName().toStdString();
    if (m_methodCombo->currentIndex() == TraceCount)
        groupByCount();
    else
        groupByHeader();
    // m_blockList is still set, so neither this row nor the one chosen by selectNearestGroup is
    // announced by itself; the one changed below covers both.
    if (m_list->count() > 0) m_list->setCurrentRow(0);
    if (m_selectNearestGroup) selectNearestGroup();
    release();
    Q_EMIT changed();
}

void GatherGroupingWidget::groupByCount()
{
    // A header the gather lacks (the combos are editable) leaves the order
    // as it is.
    if (m_gather->m_dictionary && m_gather->m_dictionary->exists(m_groupTable, m_groupColumn))
        m_gather->sortHeader_Int64(m_groupTable, m_groupColumn, true);
    m_count = static_cast<int32_t>(previewCount(m_countEdit, kCountDefault));
    const QString used = QString::number(m_count);
    // Puts the count in use back into the field. Writing just on a difference leaves the cursor of
    // an unchanged field where it is.
    if (m_countEdit->text() != used) m_countEdit->setText(used);
    const int32_t n = m_gather->traceCount();
    // Rounds up without forming n + m_count, which could overflow: 450 traces by 200 give 2 + 1 =
    // 3 groups.
    m_groups = n / m_count + (n % m_count != 0 ? 1 : 0);
    QStringList items;
    items.reserve(m_groups);
    for (int32_t i = 0; i < m_groups; ++i) {
        // The rows count from 1 and are computed in 64 bits. For 450 traces by 200 they read 1 -
        // 200, 201 - 400 and 401 - 450, the last one cut at n.
        const int64_t a = static_cast<int64_t>(i) * m_count + 1;
        const int64_t b = std::min<int64_t>(static_cast<int64_t>(i + 1) * m_count, n);
        items << QStringLiteral("%1 - %2").arg(a).arg(b);
    }
    m_list->addItems(items);
}

void GatherGroupingWidget::groupByHeader()
{
    // The values must be in ascending order and distinct: selectNearestGroup searches them by
    // bisection, and groupedGather takes a run of rows as a range from one value to another.
    m_values = Tools_Gather::header_distinct_values(m_gather, m_groupTable, m_groupColumn);
    QStringList items;
    items.reserve(static_cast<int>(m_values.size()));
    for (const int64_t v : m_values) {
        QString item = QString::number(static_cast<qlonglong>(v));
        if (m_showOffsetRange) {
            double lo = 0.0;
            double hi = 0.0;
            m_gather->headerMinMaxWhere(m_groupTable, m_groupColumn, selectorValue(v), Hdr::Trace, Hdr::Offset, lo,
                                        hi);
            // shownOffset adds 0.5 and truncates, so 1499.6 is listed as 1500.
            item += QStringLiteral("   Offset range: %1 - %2").arg(shownOffset(lo)).arg(shownOffset(hi));
        }
        items << item;
    }
    m_list->addItems(items);
}

void GatherGroupingWidget::selectNearestGroup()
{
    // Needs grouping by header and at least one listed group; otherwise the row chosen before
    // stays.
    if (m_methodCombo->currentIndex() != HeaderValue || m_values.empty() || m_list->count() == 0) return;
    if (!m_gather->headerExists(m_groupTable, m_groupColumn)) return;
    const int32_t slot = m_gather->headerIndex(m_groupTable, m_groupColumn);
    // One walk over the traces: the smallest distance wins, and of equal
    // distances the group listed first.
    size_t best = m_values.size();
    // Infinity lets the first trace with a finite offset win, and best starts one past the end, so
    // a walk without a match leaves the selection alone.
    double bestDistance = std::numeric_limits<double>::infinity();
    Gather_Iterator it(m_gather);
    while (it.next()) {
        const int64_t v = it.m_trace->getHeaderInt64(slot);
        const auto at = std::lower_bound(m_values.begin(), m_values.end(), v);
        // lower_bound gives the first value not below v, so equality has to be tested too. With
        // groups 10, 20 and 30 a trace of 20 yields index 1, while one of 25 lands on 30 and is
        // skipped.
        if (at == m_values.end() || *at != v) continue;
        const size_t group = static_cast<size_t>(at - m_values.begin());
        const double d = it.m_offset;
        if (d < bestDistance || (d == bestDistance && group < best)) {
            bestDistance = d;
            best = group;
        }
    }
    if (best < m_values.size() && static_cast<int>(best) < m_list->count()) m_list->setCurrentRow(static_cast<int>(best));
}

// The result is held between 1 and 10000. groupedGather relies on the lower limit, since it forms
// n - 1 as an unsigned number.
int32_t GatherGroupingWidget::groupsPerGather() { return Tools_Qt::readIntClamped(m_groupsEdit, 1, 1, 10000); }

// Gives the traces of the selected row: a range of header values, or a block of m_count traces.
// With grouping off, or no group listed, it is a copy of the whole gather, and without a gather it
// is null.
std::shared_ptr<Gather> GatherGroupingWidget::groupedGather()
{
    if (!m_gather) return nullptr;
    const int method = m_methodCombo->currentIndex();
    const int rows = m_list->count();
    if (method != GroupingOff && rows > 0) {
        // currentRow is -1 when nothing is selected; that counts as the first group here.
        const int row = std::clamp(m_list->currentRow(), 0, rows - 1);
        const int32_t n = groupsPerGather();
        if (method == HeaderValue && !m_values.empty()) {
            const size_t last = m_values.size() - 1;
            const size_t r = std::min(static_cast<size_t>(row), last);
            const int64_t first = m_values[r];
            // The run is cut at the last group. With 5 groups, row 3 and 4 groups per gather, 3 +
            // 4 - 1 = 6 becomes 4, so groups 3 and 4 are taken. With one group per gather, first
            // and end are the same value.
            const int64_t end = m_values[std::min(r + static_cast<size_t>(n) - 1, last)];
            return m_gather->subset_Int64(m_groupTable, m_groupColumn, first, end, true);
        }
        if (method == TraceCount) {
            // Groups per gather is not used for trace counts: one row gives one block. The product
            // is formed in 64 bits, and a start beyond int32 falls through to the copy of the
            // whole gather.
            const int64_t start = static_cast<int64_t>(row) * m_count;
            if (start <= std::numeric_limits<int32_t>::max())
                return m_gather->subset_Index(static_cast<int32_t>(start), m_count, true);
        }
    }
    return m_gather->copy();
}

// Sends changed once in either case: the list's own signal is held back, and it would not come at
// all if the row were already current. The flag is put back to its former value rather than
// cleared, in case the caller had set it.
void GatherGroupingWidget::selectSilently(int row)
{
    const bool was = m_blockList;
    m_blockList = true;
    m_list->setCurrentRow(row);
    m_blockList = was;
    Q_EMIT changed();
}

// Returns whether the action was used. A group command moves by groups per gather, and becomes a
// gather command at the ends of the list or when no group is listed.
bool GatherGroupingWidget::handleKeyCommand(const QString& action)
{
    if (action == kNextGather) {
        Q_EMIT pleaseMoveToNextGather();
        return true;
    }
    if (action == kPriorGather) {
        Q_EMIT pleaseMoveToPriorGather();
        return true;
    }
    const int rows = m_list->count();
    if (rows == 0) {
        if (action == kNextGroup) {
            Q_EMIT pleaseMoveToNextGather();
            return true;
        }
        if (action == kPriorGroup) {
            Q_EMIT pleaseMoveToPriorGather();
            return true;
        }
        return false;
    }
    if (action != kNextGroup && action != kPriorGroup) return false;
    const int r = m_list->currentRow();
    // With groups listed but none selected there is no row to step from, so the command is passed
    // back as unused.
    if (r < 0 || r >= rows) return false;
    const int32_t n = groupsPerGather();
    if (action == kNextGroup) {
        // With 10 rows and 3 groups per gather, row 5 goes on to row 8. From 8 the target 11 is
        // beyond row 9, so the next gather is asked for; groupedGather has already included row 9
        // with row 8.
        const int64_t target = static_cast<int64_t>(r) + n;
        if (target > rows - 1 || rows == 1) {
            Q_EMIT pleaseMoveToNextGather();
            return true;
        }
        selectSilently(static_cast<int>(target));
        return true;
    }
    // Going back, the step is cut at row 0 instead of leaving at once: from row 2 by 3 groups it
    // goes to row 0, and just the following command asks for the prior gather.
    if (r == 0 || rows == 1) {
        Q_EMIT pleaseMoveToPriorGather();
        return true;
    }
    selectSilently(std::max(0, r - n));
    return true;
}

// Selects the group holding the first trace that has both IDs. Nothing happens when an ID header
// is missing, when the grouping header is gone from the gather, or when no trace matches.
void GatherGroupingWidget::selectGroupOfTrace(int64_t shotID, int64_t stationID)
{
    if (!m_gather || m_gather->traceCount() == 0) return;
    const int method = m_methodCombo->currentIndex();
    if (!m_gather->headerExists(Hdr::Shot, Hdr::ShotID) || !m_gather->headerExists(Hdr::Station, Hdr::StationID))
        return;
    const bool grouped = method != GroupingOff;
    if (grouped && !m_gather->headerExists(m_groupTable, m_groupColumn)) return;
    const int32_t hShot = m_gather->headerIndex(Hdr::Shot, Hdr::ShotID);
    const int32_t hStation = m_gather->headerIndex(Hdr::Station, Hdr::StationID);
    const int32_t hGroup = grouped ? m_gather->headerIndex(m_groupTable, m_groupColumn) : -1;
    const int32_t n = m_gather->traceCount();
    int32_t index = -1;
    int64_t value = 0;
    for (int32_t i = 0; i < n; ++i) {
        Trace& t = *m_gather->getTrace(i, false);
        if (t.getHeaderInt64(hShot) != shotID || t.getHeaderInt64(hStation) != stationID) continue;
        index = i;
        if (hGroup >= 0) value = t.getHeaderInt64(hGroup);
        break;
    }
    if (index < 0) return;
    // No row can be selected here, so changed is sent directly, once the trace is known to be in
    // the gather.
    if (method == GroupingOff) {
        Q_EMIT changed();
        return;
    }
    if (method == TraceCount) {
        // Reverses the cutting in groupByCount: trace index 430 by 200 is row 2. This holds as
        // long as the gather keeps the order it had when the groups were made.
        const int row = m_count > 0 ? index / m_count : -1;
        // Here changed comes through handleList, so it is sent just when the row really differs
        // from the current one.
        if (row >= 0 && row < m_list->count()) m_list->setCurrentRow(row);
        return;
    }
    const auto at = std::find(m_values.begin(), m_values.end(), value);
    if (at == m_values.end()) return;
    const int row = static_cast<int>(at - m_values.begin());
    if (row < m_list->count()) m_list->setCurrentRow(row);
}

// Forms a pair with restoreGroup around a rebuild of the list. The row number is kept, not the
// group's value, so it points to the same group just if the rebuilt list has the same order.
void GatherGroupingWidget::rememberGroup()
{
    m_rememberedValid = false;
    m_rememberedRow = -1;
    if (m_methodCombo->currentIndex() == GroupingOff) return;
    m_rememberedRow = m_list->currentRow();
    m_rememberedValid = true;
}

void GatherGroupingWidget::restoreGroup()
{
    const bool valid = m_rememberedValid;
    const int row = m_rememberedRow;
    // One restore uses the memory up; a second call does nothing until rememberGroup has run
    // again.
    m_rememberedValid = false;
    m_rememberedRow = -1;
    if (!valid || row < 0 || row >= m_list->count()) return;
    selectSilently(row);
}

void GatherGroupingWidget::loadOptionsFromStore(const std::shared_ptr<DataStore>& store)
{
    if (!store) return;
    m_block = true;
    m_blockList = true;
    m_headerSelector->setTable(QString::fromStdString(store->value_get("GG_Table", Hdr::Station)));
    m_headerSelector->setColumn(QString::fromStdString(store->value_get("GG_Column", Hdr::LineNumber)));
    Tools_Qt::loadLineEdit(m_countEdit, store, "GG_Count", "100");
    Tools_Qt::loadLineEdit(m_groupsEdit, store, "GG_NumG", "1");
    applyMethodStates(m_methodCombo->currentIndex());
    m_block = false;
    m_blockList = false;
}

void GatherGroupingWidget::saveOptionsToStore(const std::shared_ptr<DataStore>& store)
{
    if (!store) return;
    store->value_set_int("GG_Method", m_methodCombo->currentIndex());
    store->value_set("GG_Table", m_headerSelector->tableName().toStdString());
    store->value_set("GG_Column", m_headerSelector->columnName().toStdString());
    Tools_Qt::saveLineEdit(m_countEdit, store, "GG_Count");
    Tools_Qt::saveLineEdit(m_groupsEdit, store, "GG_NumG");
}

// ============================================================================
// Gather_HeaderWidget
// ============================================================================

Gather_HeaderWidget::Gather_HeaderWidget(int height)
{
    m_preferredHeight = std::clamp(height, kMinHeight, kMaxHeight);
    resize(width(), m_preferredHeight);
}

// The size goes to paint as arguments, so paint can also serve a painter and a size other than the
// widget's own.
void Gather_HeaderWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, width(), height());
}

void Gather_HeaderWidget::buildHeaderMenu(QMenu* menu)
{
    if (!menu || !m_gather || !m_gather->m_dictionary) return;
    // The dictionary is walked under the gather's mutex, so a thread that changes headers under
    // the same mutex cannot do so midway.
    std::lock_guard<std::recursive_mutex> lock(m_gather->m_mutex);
    const GatherDictionary& dictionary = *m_gather->m_dictionary;
    for (const std::string& table : dictionary.tableNames()) {
        // handleAction reads the table name back from the submenu's title and the column name from
        // the action's text, so both must stay the bare header names.
        QMenu* sub = menu->addMenu(QString::fromStdString(table));
        for (const std::string& column : dictionary.columnNames(table))
            Tools_Qt::addAction(sub, QString::fromStdString(column), this, SLOT(handleAction()));
    }
}

void Gather_HeaderWidget::mousePressEvent(QMouseEvent* event)
{
    if (!m_gather) return;
    Tools_Qt::popupMenu(this, event ? event->globalPosition().toPoint() : QCursor::pos(),
                        [this](QMenu* menu) { buildHeaderMenu(menu); });
}

void Gather_HeaderWidget::handleAction()
{
    // The action is found through sender(), which is set just while a signal is being handled, so
    // this method does nothing useful when called directly. The table name comes from the action's
    // parent, which therefore has to be the submenu made in buildHeaderMenu.
    QObject* from = sender();
    if (!from) {
        VELMORA_REPORT();
        return;
    }
    auto* action = qobject_cast<QAction*>(from);
    if (!action) {
        VELMORA_REPORT("action == 0");
        return;
    }
    QObject* parent = action->parent();
    if (!parent) {
        VELMORA_REPORT("parent == 0");
        return;
    }
    auto* menu = qobject_cast<QMenu*>(parent);
    if (!menu) {
        VELMORA_REPORT("menu == 0");
        return;
    }
    m_headerTable = menu->title().toStdString();
    m_headerColumn = action->text().toStdString();
    update();
}

// Returns the slot of the chosen header, or -1 without a gather, a dictionary or such a header.
// m_shownTable names the table really used and is left empty when -1 is returned, so titles are
// built from it and not from m_headerTable.
int32_t Gather_HeaderWidget::headerSlot()
{
    m_shownTable.clear();
    if (!m_gather || !m_gather->m_dictionary) return -1;
    std::lock_guard<std::recursive_mutex> lock(m_gather->m_mutex);
    const GatherDictionary& dictionary = *m_gather->m_dictionary;
    std::string table = m_headerTable;
    // A header missing from Shot is tried in Station and the other way round, for instance
    // LineNumber. Just the local name changes: m_headerTable keeps the user's choice, and a later
    // gather that holds it is shown by it again.
    if (!dictionary.exists(table, m_headerColumn)) {
        if (table == "Shot")
            table = "Station";
        else if (table == "Station")
            table = "Shot";
    }
    const int32_t slot = dictionary.index(table, m_headerColumn);
    if (slot < 0) return -1;
    m_shownTable = table;
    return slot;
}

void Gather_HeaderWidget::fillBackground(QPainter& painter, int width, int height) const
{
    QLinearGradient gradient(0, 0, 0, height);
    gradient.setColorAt(0, m_colorTop);
    gradient.setColorAt(1, m_colorBottom);
    painter.fillRect(0, 0, width, height, gradient);
}

// The plot strip calls this after drawing its points, so marks that reach into the left inset are
// covered.
void Gather_HeaderWidget::fillMarginWhite(QPainter& painter, int height) const
{
    if (m_leftInset > 0) painter.fillRect(0, 0, m_leftInset, height, Qt::white);
}

// ============================================================================
// GatherPlot_HeaderWidget
// ============================================================================

GatherPlot_HeaderWidget::GatherPlot_HeaderWidget(int height) : Gather_HeaderWidget(height) {}

// Draws the chosen header value of each displayed trace as a small square at the trace's screen
// column, against a labelled vertical scale. The title, its rectangle and the tick label
// rectangles record what was drawn; they are reset first, so an early return leaves none from an
// earlier paint.
void GatherPlot_HeaderWidget::paint(QPainter& painter, int width, int height)
{
    m_title.clear();
    m_titleRect = QRect();
    m_tickLabelRects.clear();
    fillBackground(painter, width, height);
    const int32_t slot = headerSlot();
    if (slot < 0) {
        fillMarginWhite(painter, height);
        return;
    }
    painter.setFont(QFont(QStringLiteral("Aries"), 9));
    painter.setPen(solidPen(QColor(88, 88, 88), 1.0));

    Gather& gather = *m_gather;
    const int32_t n = gather.traceCount();
    const int32_t shotSlot = gather.m_dictionary->index("Shot", "ShotID");
    const int32_t stationSlot = gather.m_dictionary->index("Station", "StationID");
    // The screen column does not include the strip's left margin, so the inset is added to bring a
    // mark over its trace.
    auto x = [&](const Trace& t) { return stripPixel(double(t.m_screenColumn) + m_leftInset); };

    // The highlighted trace: a yellow band 7 pixels wide.
    for (int32_t i = 0; i < n; ++i) {
        const Trace& t = *gather.m_traceList[static_cast<size_t>(i)];
        if (!t.m_displayed) continue;
        // Without the ID header a trace compares as kMissingID, and no slot of -1 is read.
        const int64_t shot = shotSlot < 0 ? kMissingID : Trace::nearestInt64(t.headerOr(shotSlot));
        const int64_t station = stationSlot < 0 ? kMissingID : Trace::nearestInt64(t.headerOr(stationSlot));
        if (shot == m_highlightShotID && station == m_highlightStationID)
            painter.fillRect(QRect(x(t) - 3, 0, 7, height), QColor(255, 255, 0));
    }

    // The window of values that set the range.
    double lo = -1e20, hi = 1e20;
    bool positiveOnly = false;
    if (m_shownTable == "Trace") {
        const QString column = QString::fromStdString(m_headerColumn).toLower();
        if (column.startsWith(QLatin1String("pick"))) lo = 0, hi = 100000;
        // Names that start with pick_diff also start with pick, so this narrower window has to be
        // set after the general one. Both limits are exclusive: a value of exactly 2000 does not
        // widen the scale.
        if (column.startsWith(QLatin1String("pick_diff"))) lo = -2000, hi = 2000;
        // For these columns the sign test replaces the window altogether, so large values count
        // while zero and negative ones do not.
        if (column.startsWith(QLatin1String("amp"))) positiveOnly = true;
    }
    Bounds range;
    for (int32_t i = 0; i < n; ++i) {
        const Trace& t = *gather.m_traceList[static_cast<size_t>(i)];
        if (!t.m_displayed) continue;
        const double v = t.headerOr(slot);
        if (!std::isfinite(v)) continue;
        if (positiveOnly ? v > 0 : (v > lo && v < hi)) range.update(v);
    }
    if (!range.valid) {
        fillMarginWhite(painter, height);
        return;
    }
    range.expand(5);
    const double span = range.max - range.min;
    const double step = Tools_Qt::axisMajorTick(5, span);
    const QFontMetrics metrics = painter.fontMetrics();
    // The title's own margin above the axis, with room for a tick label's
    // upper half at the axis's top.
    const bool titleMargin = height >= 3 * metrics.height();
    // Pixel row of the highest value. Without a title margin the scale uses the full height from
    // row 0.
    const int top = titleMargin ? metrics.height() + 2 + metrics.ascent() / 2 : 0;
    // Rows grow downwards, so range.max falls on row top and range.min on height - 1. With a
    // height of 101, top 0 and a range of 0 to 50, the value 25 lands on row 50.
    auto y = [&](double v) { return stripPixel(top + (height - 1 - top) * (range.max - v) / span); };

    // Ticks on both sides and grid lines between them. The labels go up from
    // the lowest value; one that would overlap the last one written is left
    // out, and so are those of ticks off the strip.
    int widest = 20;
    // The rows are collected and drawn after the loop, because the grid lines start and end beside
    // the widest label, which is not known before.
    std::vector<int> rows;
    if (step > 0 && std::isfinite(step)) {
        // trunc rounds towards zero, which for a negative minimum lies above it, so the ticks
        // start two steps lower. A minimum of -7 with step 5 gives (-1 - 2) * 5 = -15.
        const double first = (std::trunc(range.min / step) - 2) * step;
        int lastTop = std::numeric_limits<int>::max();
        // The limit ends the loop if the step is tiny against the range. Computing first + k *
        // step, rather than adding up, keeps rounding errors from building.
        for (int k = 0; k < 1000; ++k) {
            const double t = first + k * step;
            if (t > range.max) break;
            const QString text = Tools_Qt::numberText(t, span);
            const int w = metrics.horizontalAdvance(text);
            const int ty = y(t);
            widest = std::max(widest, w);
            rows.push_back(ty);
            // The values rise, so the labels move up the strip. A label is skipped when its lower
            // edge, ty + 4 + descent, lies below the upper edge of the last one written; its grid
            // line is drawn all the same.
            if (ty < 0 || ty >= height || ty + 4 + metrics.descent() > lastTop) continue;
            painter.drawText(m_leftInset + 2, ty + 4, text);
            painter.drawText(width - 2 - w, ty + 4, text);
            for (const int left : {m_leftInset + 2, width - 2 - w})
                m_tickLabelRects.emplace_back(left, ty + 4 - metrics.ascent(), w, metrics.ascent() + metrics.descent());
            lastTop = ty + 4 - metrics.ascent();
        }
    }
    for (const int ty : rows) painter.drawLine(m_leftInset + widest + 5, ty, width - widest - 5, ty);

    // The title in its margin, or at the top and at the bottom.
    m_title = QString::fromStdString(m_shownTable + " - " + m_headerColumn);
    painter.setPen(solidPen(m_colorTitle, 1.0));
    const int titleWidth = metrics.horizontalAdvance(m_title);
    const int centre = (m_leftInset + width) / 2;
    const int baseline = titleMargin ? metrics.ascent() + 1 : metrics.height();
    painter.drawText(centre - titleWidth / 2, baseline, m_title);
    m_titleRect = QRect(centre - titleWidth / 2, baseline - metrics.ascent(), titleWidth,
                        metrics.ascent() + metrics.descent());
    if (!titleMargin) painter.drawText(centre - titleWidth / 2, height - 2, m_title);

    // The points, values outside the window too (they fall off the strip).
    for (int32_t i = 0; i < n; ++i) {
        const Trace& t = *gather.m_traceList[static_cast<size_t>(i)];
        if (!t.m_displayed) continue;
        const double v = t.headerOr(slot);
        if (std::isnan(v)) continue;
        const int py = y(v);
        if (py == kNoPixel) continue;
        // Five by five pixels, centred on the trace's column and the value's row.
        painter.fillRect(QRect(x(t) - 2, py - 2, 5, 5), m_colorMark);
    }
    fillMarginWhite(painter, height);
}

// ============================================================================
// GatherText_HeaderWidget
// ============================================================================

GatherText_HeaderWidget::GatherText_HeaderWidget(int height) : Gather_HeaderWidget(height)
{
    m_colorBottom = QColor(233, 200, 200);
    m_colorMark = QColor(0, 0, 0);
}

// Adds the plot strips first and the text strips after them, and that is the order in which the
// composite receives them. Without a plots vector no plot strip is made, whatever plotCount says.
// The new pointers are appended to the vectors, so strips already listed there stay.
void addGatherHeaderStrips(Painter_CompositeWidget* plot, int plotCount, int plotHeight,
                           std::vector<GatherPlot_HeaderWidget*>* plots, const std::vector<QColor>& textTops,
                           std::vector<GatherText_HeaderWidget*>& texts)
{
    for (int i = 0; i < plotCount && plots; ++i) {
        auto* strip = new GatherPlot_HeaderWidget(plotHeight);
        plots->push_back(strip);
        plot->addHeaderWidget(strip);
    }
    for (const QColor& top : textTops) {
        auto* strip = new GatherText_HeaderWidget(24);
        strip->setColors(top, QColor(255, 255, 255));
        texts.push_back(strip);
        plot->addHeaderWidget(strip);
    }
}

void GatherText_HeaderWidget::setColors(const QColor& top, const QColor& bottom)
{
    m_colorTop = top;
    m_colorBottom = bottom;
}

// Tells how many characters Tools_Qt::numberText will produce without building the text; -1 means
// that just the text can tell. paint drops labels on this number, so a length that is too large
// would hide a label that fits. A change to the format in numberText has to be repeated here.
int GatherText_HeaderWidget::labelLength(double value, double range)
{
    auto digits = [](uint64_t u) {
        int d = 1;
        while (u >= 10) u /= 10, ++d;
        return d;
    };
    if (std::isnan(value)) return -1;
    // The two branches of Tools_Qt::numberText.
    const double rounded = std::round(value);
    // A value within 0.0001 of a whole number is shown without decimals, so 12.00005 has length 2.
    // The upper limit keeps the conversion to long long in range.
    if (std::fabs(value - rounded) < 0.0001 && std::fabs(rounded) < 9.0e18) {
        const auto whole = static_cast<long long>(rounded);
        // The sign takes one place, and the negation is done in unsigned arithmetic, where it
        // cannot overflow. For -120 this gives 1 + 3 = 4.
        return (whole < 0 ? 1 : 0) + digits(whole < 0 ? 0ull - static_cast<uint64_t>(whole) : uint64_t(whole));
    }
    const double r = std::max(0.01, std::fabs(range));
    // A wider range shows fewer decimals. With a range of 250 the value 123.456 appears as 123.46,
    // which is 3 + 1 + 2 = 6 characters.
    const int decimals = r >= 10000 ? 0 : r >= 1000 ? 1 : r >= 100 ? 2 : r >= 10 ? 3 : 4;
    const double a = std::fabs(value);
    // Written as a negated comparison, so that infinity is refused along with very large values,
    // whose fractions are too coarse for the tests below.
    if (!(a < 1e15)) return -1;
    // Half a unit of the last decimal shown, indexed by the number of decimals. A fraction above 1
    // - half carries into the whole part: with two decimals 99.996 becomes 100.00 and gains a
    // digit.
    static constexpr double kHalfUnit[5] = {0.5, 0.05, 0.005, 0.0005, 0.00005};
    const double half = kHalfUnit[decimals];
    const double whole = std::floor(a);
    const double fraction = a - whole;
    // A negative value that may show as zero: the text decides.
    if (value < 0 && a < half + 1e-9) return -1;
    // Near a rounding boundary the whole part may or may not go up by one,
    // which matters only where that adds a digit.
    const auto below = static_cast<uint64_t>(whole);
    int wholeDigits = digits(below + (fraction > 1.0 - half ? 1 : 0));
    // Within 1e-9 of the boundary the direction of rounding cannot be foretold. With two decimals
    // 41.995 has two whole digits either way, but 99.995 may show as 99.99 or 100.00 and gives -1.
    if (std::fabs(fraction - (1.0 - half)) < 1e-9) {
        wholeDigits = digits(below);
        if (digits(below + 1) != wholeDigits) return -1;
    }
    return (value < 0 ? 1 : 0) + wholeDigits + (decimals > 0 ? 1 + decimals : 0);
}

// m_cover maps the left end of each taken extent to its right end, both inclusive. With 0 - 40 and
// 60 - 90 taken, 45 - 55 finds the extent 0 - 40, which ends too early, and is free; 45 - 60 finds
// 60 - 90 and is covered.
bool GatherText_HeaderWidget::covered(int left, int right) const
{
    // The extent starting last at or before `right` is the only one that can
    // reach `left`: the extents are disjoint and ordered.
    auto it = m_cover.upper_bound(right);
    if (it == m_cover.begin()) return false;
    --it;
    return it->second >= left;
}

// Adds an extent and merges the ones it touches, which keeps the map disjoint as covered requires.
// The walk goes left from the last extent that starts at or before right, and stops at one that
// ends before left. Adding 30 - 70 to 0 - 40 and 60 - 90 leaves the single extent 0 - 90.
void GatherText_HeaderWidget::cover(int left, int right)
{
    auto it = m_cover.upper_bound(right);
    while (it != m_cover.begin()) {
        auto prev = std::prev(it);
        if (prev->second < left) break;
        left = std::min(left, prev->first);
        right = std::max(right, prev->second);
        m_cover.erase(prev);
    }
    m_cover[left] = right;
}

// Writes the header values that fit beside each other, in the gather's trace order, so an earlier
// trace wins over a later one. A label is tested in rising order of cost: against the extent added
// last, by the least width its length allows, and by its measured width. m_labels and m_title
// record what this paint wrote.
void GatherText_HeaderWidget::paint(QPainter& painter, int width, int height)
{
    m_cover.clear();
    m_labels.clear();
    m_title.clear();
    fillBackground(painter, width, height);
    const int32_t slot = headerSlot();
    if (slot < 0) {
        fillMarginWhite(painter, height);
        return;
    }
    painter.setFont(QFont(QStringLiteral("Courier"), 10));
    painter.setPen(solidPen(m_colorMark, 1.0));

    // One pass over the traces: the drawn ones with a value, and the range
    // of the finite values.
    Gather& gather = *m_gather;
    const int32_t n = gather.traceCount();
    m_work.clear();
    Bounds range;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    m_work.reserve(static_cast<size_t>(std::max(n, 0)));
    const std::vector<std::shared_ptr<Trace>>& list = gather.m_traceList;
    for (int32_t i = 0; i < n; ++i) {
        // Each trace, its header row and the row's cells lie apart in memory:
        // they are asked for some traces ahead, so that the reads overlap.
        if (i + 24 < n) prefetchTrace(*list[static_cast<size_t>(i + 24)]);
        if (i + 16 < n) prefetchRow(*list[static_cast<size_t>(i + 16)]);
        if (i + 8 < n) prefetchCell(*list[static_cast<size_t>(i + 8)], slot);
        const Trace& t = *list[static_cast<size_t>(i)];
        if (!t.m_displayed) continue;
        const double v = t.headerOr(slot);
        // Infinite values stay in the work list and can be labelled, but the next lines keep them
        // out of the range.
        if (std::isnan(v)) continue;
        m_work.push_back({i, stripPixel(double(t.m_screenColumn) + m_leftInset), v});
        if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
    }
    // lo starts at plus and hi at minus infinity, so without a finite value this test fails, the
    // range stays invalid and no label is written.
    if (lo <= hi) range.update(lo), range.update(hi);
    if (!range.valid) {
        fillMarginWhite(painter, height);
        return;
    }
    range.expand(5);
    const double span = range.max - range.min;

    TextWidths widths(painter.font(), painter.device());
    const int baseline = height / 2 + CourierHeightTable::instance().height(10) / 2;
    // The extent added last: traces in screen order mostly fall into it.
    int lastLeft = std::numeric_limits<int>::max(), lastRight = std::numeric_limits<int>::min();
    for (const Entry& e : m_work) {
        const int x = e.x;
        // The label holds its centre: a covered centre covers the label.
        if (x >= lastLeft && x <= lastRight) continue;
        // Most labels that touch a covered extent are known so from the
        // length of their text alone (its narrowest possible width), without
        // the text.
        const int length = labelLength(e.value, span);
        int w = -1;
        if (length > 0) {
            const int narrowest = widths.numberWidth(length, false);
            // If even the narrowest possible label touches a taken extent, the real one does too,
            // so it can be dropped unseen. A label that passes here still needs the exact test
            // further down.
            const int l = stripPixel(double(x) - narrowest / 2), r = stripPixel(double(x) + narrowest / 2);
            if ((l <= lastRight && r >= lastLeft) || covered(l, r)) continue;
            // Equal bounds leave one possible width, so the text need not be measured.
            if (narrowest == widths.numberWidth(length, true)) w = narrowest;
        }
        const QString text = Tools_Qt::numberText(e.value, span);
        if (w < 0) w = widths.width(text);
        const int left = stripPixel(double(x) - w / 2);
        const int right = stripPixel(double(x) + w / 2);
        if (covered(left, right)) continue;
        painter.drawText(left, baseline, text);
        m_labels.push_back({e.trace, left, text});
        // The gap is added to the stored extent and not to the label under test, so neighbours
        // stay kLabelGap apart while the tests above work with bare label widths.
        lastLeft = stripPixel(double(left) - kLabelGap);
        lastRight = stripPixel(double(right) + kLabelGap);
        cover(lastLeft, lastRight);
    }

    // The margin: gradient, then the header's names.
    if (m_leftInset > 0) fillBackground(painter, m_leftInset, height);
    painter.setFont(QFont(QStringLiteral("Arial"), 9));
    painter.setPen(solidPen(QColor(0, 0, 0), 1.0));
    painter.drawText(1, height / 2 - 1, QString::fromStdString(m_shownTable));
    painter.drawText(1, height - 1, QString::fromStdString(m_headerColumn));
    m_title = QString::fromStdString(m_shownTable + " - " + m_headerColumn);
}


// ============================================================================
// GatherNavigationWidget
// ============================================================================

GatherNavigationWidget::GatherNavigationWidget(std::shared_ptr<Program_Merge> merge, const QString& gatherKind)
    : QSplitter(Qt::Vertical), m_merge(std::move(merge)), m_kind(gatherKind)
{
    // prepareAll and handle_polygon_combo return while this is set, so filling the combos builds
    // no table.
    m_block = true;
    auto* grid = new GridLayoutWidget(3, 3);
    m_radioSource = grid->addLabeledRadioBox(QString(), {QStringLiteral("Merge columns"), QStringLiteral("Model columns")},
                                             0, this, SLOT(handle_radio()));
    m_modelButton = grid->addPushButton(QStringLiteral("Select model"), 1, 1, this, SLOT(handle_model_btn()));
    m_modelTypeLabel = grid->addLabeledValue(QStringLiteral("Model type"), QString(), 2);
    m_modelNameLabel = grid->addLabeledValue(QStringLiteral("Model name"), QString(), 3);
    // addLabeledValue hands back the value label alone, so the caption beside it is looked up in
    // column 0 of the layout; it is needed to hide both together. The result can be null, which
    // showModelLabels allows for.
    auto caption = [grid](int row) {
        QLayoutItem* item = grid->m_layout->itemAtPosition(row, 0);
        return item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
    };
    m_modelTypeCaption = caption(2);
    m_modelNameCaption = caption(3);
    m_comboSort1 = grid->addLabeledComboStringList(QStringLiteral("Primary sort column"), 4, this, SLOT(prepareAll()));
    m_comboSort2 =
        grid->addLabeledComboStringList(QStringLiteral("Secondary sort column"), 5, this, SLOT(prepareAll()));
    m_leSkip = grid->addLabeledLineEdit(QStringLiteral("Shot/station skip"), QStringLiteral("1"), 6);
    m_comboDirection =
        grid->addLabeledComboBox(QStringLiteral("Sort direction"), 7, this, SLOT(handle_polygon_combo(int)));
    m_comboDirection->addItems({QStringLiteral("Ascending"), QStringLiteral("Descending")});
    m_comboPolygon =
        grid->addLabeledComboBox(QStringLiteral("Polygon options"), 8, this, SLOT(handle_polygon_combo(int)));
    m_comboPolygon->addItems({QStringLiteral("Do not use"), QStringLiteral("Inside"), QStringLiteral("Outside")});
    m_reloadButton = grid->addPushButton(QStringLiteral("Reload all"), 9, 1, this, SLOT(prepareAll()));
    m_chkSkipKilled = grid->addCheckBox(QStringLiteral("Skip killed shots/stations"), 10, 1);
    m_chkSkipKilled->setChecked(true);
    const int labelHeight = m_comboSort2->minimumSizeHint().height() + 3;
    m_modelTypeLabel->setMinimumHeight(labelHeight);
    m_modelNameLabel->setMinimumHeight(labelHeight);
    m_modelButton->setEnabled(false);
    showModelLabels(false);

    m_view = new SimpleTableView;
    connect(m_view, SIGNAL(entryClicked(int, int)), this, SLOT(handleCellClicked(int, int)));
    addWidget(grid);
    addWidget(m_view);
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);
    Tools_Qt::adjustFontSize(this, -1, true);
    m_block = false;
    // Connected once the widget is complete, since a finished job can make ipc_jobfinished rebuild
    // the list.
    connect(IPC_Receiver::instance(), SIGNAL(ipc_jobfinished(std::shared_ptr<DataStore>)), this,
            SLOT(ipc_jobfinished(std::shared_ptr<DataStore>)));
}

GatherNavigationWidget::~GatherNavigationWidget() = default;

int64_t GatherNavigationWidget::sortKey(double value)
{
    if (std::isnan(value)) return std::numeric_limits<int64_t>::min();
    const double k = std::trunc(value * 1000.0);
    if (k >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (k <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(k);
}

// Makes the sorted list of shots or stations from the source table, holding the ID, the two sort
// columns and the killed flag. It works from its arguments alone and does not alter the source.
// Null is returned without a source, and also when fewer than two rows are left after the polygon
// selection.
std::shared_ptr<Table> GatherNavigationWidget::buildNavigationTable(const std::shared_ptr<const Table>& source,
                                                                   const std::string& kind,
                                                                   const std::string& primary,
                                                                   const std::string& secondary, bool descending,
                                                                   int polygonOption,
                                                                   const std::shared_ptr<Polygon>& polygon)
{
    if (!source) return nullptr;
    const std::string idName = kind + "ID";
    const std::vector<std::string> names{idName, primary, secondary, Hdr::Killed};
    // A table without coordinates has no rows inside or outside: all are
    // listed.
    const bool limited = (polygonOption == PolygonInside || polygonOption == PolygonOutside) && polygon &&
                         polygon->pointCount() >= 3 && source->column_exists(Hdr::Easting) &&
                         source->column_exists(Hdr::Northing);
    // Without a polygon the rows are read in place: the merge's table is not
    // copied, nor given the columns it lacks.
    std::shared_ptr<const Table> rows = source;
    // The names are passed along so that the selection carries the four columns read below.
    if (limited)
        rows = source->select_polygon_columns(polygon, polygonOption == PolygonInside,
                                              polygonOption == PolygonOutside, names);
    const int64_t n = rows->row_count();
    if (n < 2) return nullptr;
    // The source row is kept as int32 in the sort object, so a larger table is reported and
    // refused before anything is allocated for it.
    if (n > std::numeric_limits<int32_t>::max()) {
        VELMORA_REPORT("Too many rows: " + std::to_string(n));
        return nullptr;
    }
    const int32_t cId = rows->column_index(idName, -1);
    const int32_t cPrimary = rows->column_index(primary, -1);
    const int32_t cSecondary = rows->column_index(secondary, -1);
    const int32_t cKilled = rows->column_index(Hdr::Killed, -1);
    std::vector<GNW_SortObject> objects(static_cast<size_t>(n));
    for (int64_t r = 0; r < n; ++r) {
        GNW_SortObject& o = objects[static_cast<size_t>(r)];
        const auto row = static_cast<uint64_t>(r);
        o.id = cId >= 0 ? rows->getInt64(row, cId) : 0;
        // A column the table lacks reads as 0 in each row, so it does not affect the order and the
        // next key or the source row decides.
        o.primary = cPrimary >= 0 ? sortKey(rows->getDouble(row, cPrimary)) : 0;
        o.secondary = cSecondary >= 0 ? sortKey(rows->getDouble(row, cSecondary)) : 0;
        o.killed = cKilled >= 0 && rows->getInt32(row, cKilled) != 0;
        o.row = static_cast<int32_t>(r);
    }
    // Rows equal in both keys keep the source's order: the source row breaks
    // ties, which gives the stable order (std::stable_sort's) at the cost of
    // an ordinary sort.
    if (descending)
        std::sort(objects.begin(), objects.end(), [](const GNW_SortObject& a, const GNW_SortObject& b) {
            if (a.primary != b.primary) return a.primary > b.primary;
            // Descending turns both keys round together; the tie-break by source row stays
            // ascending in either direction.
            if (a.secondary != b.secondary) return a.secondary > b.secondary;
            return a.row < b.row;
        });
    else
        std::sort(objects.begin(), objects.end(), [](const GNW_SortObject& a, const GNW_SortObject& b) {
            if (a.primary != b.primary) return a.primary < b.primary;
            if (a.secondary != b.secondary) return a.secondary < b.secondary;
            return a.row < b.row;
        });

    auto table = std::make_shared<Table>(kind, n);
    const int32_t tId = table->column_add(idName, ColumnType::Int64);
    const int32_t tPrimary = table->column_add(primary, ColumnType::Double);
    const int32_t tSecondary = table->column_add(secondary, ColumnType::Double);
    const int32_t tKilled = table->column_add(Hdr::Killed, ColumnType::Int32);
    for (int64_t r = 0; r < n; ++r) {
        const GNW_SortObject& o = objects[static_cast<size_t>(r)];
        const auto row = static_cast<uint64_t>(r);
        table->putInt64(row, tId, o.id);
        // The value shown is rebuilt from the truncated key, so 12.3456 is listed as 12.345. The
        // list thus shows just what it was sorted by.
        table->putDouble(row, tPrimary, static_cast<double>(o.primary) / 1000.0);
        table->putDouble(row, tSecondary, static_cast<double>(o.secondary) / 1000.0);
        table->putInt32(row, tKilled, o.killed ? 1 : 0);
    }
    // Repeated IDs in a table read from disk are reported once and leave the
    // list without look-ups by ID; they do not end the program.
    table->prepMapIDForLookup();
    return table;
}

bool GatherNavigationWidget::modelColumns() const { return m_radioSource->currentIndex() == 1; }

void GatherNavigationWidget::showModelLabels(bool shown)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_modelTypeCaption, m_modelTypeLabel, m_modelNameCaption,
                                                      m_modelNameLabel})
        if (w) w->setVisible(shown);
}

// Returns the chosen model's shot or station table and keeps it in m_modelTable until the radio,
// the model button or a finished job drops it. Null comes back when there is no merge or no such
// model, and prepareAll then stays with the merge's own table.
std::shared_ptr<Table> GatherNavigationWidget::modelSourceTable()
{
    if (m_modelTable) return m_modelTable;
    if (!m_merge) return nullptr;
    const std::string type = m_modelTypeLabel->text().toStdString();
    const std::string name = m_modelNameLabel->text().toStdString();
    const bool station = m_kind == QLatin1String("Station");
    std::shared_ptr<Table> table;
    if (type == "VNS") {
        if (m_merge->vns_exists(name)) table = station ? m_merge->vns_station_table(name) : m_merge->vns_shot_table(name);
    } else if (type == "AANS") {
        if (m_merge->aans_exists(name))
            table = station ? m_merge->aans_station_table(name) : m_merge->aans_shot_table(name);
    } else if (type.size() >= 5) {
        // The two names above are shorter, so a type of five or more characters is taken as a
        // delay-time model. An empty type label matches no branch and gives null.
        if (m_merge->delayTime_exists(name))
            table = station ? m_merge->delayTime_station_table(name) : m_merge->delayTime_shot_table(name);
    }
    if (table) m_modelTable = table;
    return table;
}

// Rebuilds the list from scratch: source table, column names of the sort combos, then the sorted
// table. m_navTable is dropped first, so after an early return clicks, moves and ID look-ups find
// no list and do nothing.
void GatherNavigationWidget::prepareAll()
{
    if (m_block) return;
    m_navTable.reset();
    m_source.reset();
    // The kind is brought to one of the two names, since buildNavigationTable forms the ID
    // column's name from it, as in Shot + ID.
    if (m_kind != QLatin1String("Station")) m_kind = QStringLiteral("Shot");
    const bool station = m_kind == QLatin1String("Station");
    if (m_merge) m_source = station ? m_merge->station_table() : m_merge->shot_table();
    // The merge's table is already set as the source, so a model that cannot be found leaves that
    // one in use.
    if (modelColumns())
        if (auto model = modelSourceTable()) m_source = model;
    if (!m_source) {
        VELMORA_REPORT("Bad ptr");
        return;
    }
    const QStringList names = Tools_Qt::toStringList(m_source->column_names());
    m_comboSort1->setStrings(names);
    m_comboSort2->setStrings(names);
    const std::string primary = m_comboSort1->chosenText().toStdString();
    const std::string secondary = m_comboSort2->chosenText().toStdString();
    // A stored sort column that the table no longer holds lists nothing
    // until a column is chosen.
    if (primary.empty() || secondary.empty()) {
        m_view->setTable(nullptr);
        return;
    }
    const int option = m_comboPolygon->currentIndex();
    std::shared_ptr<Polygon> polygon;
    // If a polygon option is chosen but the merge has no valid polygon, null is passed on and
    // buildNavigationTable lists all rows.
    if (option != PolygonUnused && m_merge && m_merge->polygon_valid()) polygon = m_merge->polygon();
    auto table = buildNavigationTable(m_source, m_kind.toStdString(), primary, secondary,
                                      m_comboDirection->currentIndex() == 1, option, polygon);
    if (!table) return;
    m_navTable = table;
    m_view->setTable(m_navTable);
}

// Also the slot of the sort direction combo, so both combos lead to a rebuild.
void GatherNavigationWidget::handle_polygon_combo(int)
{
    if (!m_block) prepareAll();
}

// Choosing model columns goes straight on to the selection dialog. Going back to the merge's
// columns forgets the model's table and name, so the next change to models starts without one.
void GatherNavigationWidget::handle_radio()
{
    const bool model = modelColumns();
    m_modelButton->setEnabled(model);
    showModelLabels(model);
    if (model) {
        handle_model_btn();
        return;
    }
    m_modelTable.reset();
    m_modelTypeLabel->clear();
    m_modelNameLabel->clear();
    prepareAll();
}

void GatherNavigationWidget::handle_model_btn()
{
    auto* panel = new ModelSelectionWidget(m_merge, new QHBoxLayout, QString(), false);
    WidgetDialog dialog(this, QStringLiteral("Select model"), panel, true);
    dialog.exec();
    if (!dialog.m_accepted) return;
    // The panel is read after exec has returned, while the dialog on the stack still exists.
    // Cancelling has already left the method, with the former model and list untouched.
    m_modelTypeLabel->setText(panel->m_kinds->currentText());
    m_modelNameLabel->setText(panel->m_models->count() > 0 ? panel->m_models->currentText() : QString());
    // The kept table belongs to the former model; without this reset modelSourceTable would return
    // it again under the new name.
    m_modelTable.reset();
    prepareAll();
}

// Gives -1 without a list or for an ID that is not in it, such as one left out by the polygon.
int64_t GatherNavigationWidget::rowOfID(int64_t id) const
{
    if (!m_navTable) return -1;
    const auto at = m_navTable->m_mapID.find(id);
    return at == m_navTable->m_mapID.end() ? -1 : at->second;
}

void GatherNavigationWidget::handleCellClicked(int row, int)
{
    if (!m_navTable) return;
    if (row < 0 || row >= m_navTable->row_count()) {
        std::cout << "GatherNavigationWidget::handleCellClicked bad row" << std::endl;
        return;
    }
    // Column 0 is the ID, because buildNavigationTable adds that column first; the two move
    // methods read it in the same way.
    Q_EMIT changed(m_navTable->getInt64(static_cast<uint64_t>(row), 0));
}

// Steps on by the skip count, then past killed rows one at a time. From row 4 with a skip of 2,
// and rows 6 and 7 killed, it arrives at row 8. When the end is passed the selection stays and no
// signal is sent.
void GatherNavigationWidget::moveToNextRow()
{
    if (!m_navTable) return;
    const int64_t step = Tools_Qt::readIntClamped(m_leSkip, 1, 1, 10000);
    const int64_t rows = m_navTable->row_count();
    int64_t target = m_view->currentRow() + step;
    if (target < 0 || target >= rows) return;
    const int32_t cKilled = m_navTable->column_index(Hdr::Killed, -1);
    // Without a Killed column the index is -1, and no row is skipped.
    if (m_chkSkipKilled->isChecked() && cKilled >= 0) {
        while (m_navTable->getInt32(static_cast<uint64_t>(target), cKilled) == 1)
            if (++target >= rows) return;
    }
    m_view->selectRow(static_cast<int>(target));
    Q_EMIT changed(m_navTable->getInt64(static_cast<uint64_t>(target), 0));
}

// Walks towards row 0: first the skip count, then one row at a time past killed ones. Running off
// the start sends no signal.
void GatherNavigationWidget::moveToPriorRow()
{
    if (!m_navTable) return;
    const int64_t step = Tools_Qt::readIntClamped(m_leSkip, 1, 1, 10000);
    const int64_t rows = m_navTable->row_count();
    int64_t target = m_view->currentRow() - step;
    if (target < 0 || target >= rows) return;
    const int32_t cKilled = m_navTable->column_index(Hdr::Killed, -1);
    if (m_chkSkipKilled->isChecked() && cKilled >= 0) {
        while (m_navTable->getInt32(static_cast<uint64_t>(target), cKilled) == 1)
            if (--target < 0) return;
    }
    Q_EMIT changed(m_navTable->getInt64(static_cast<uint64_t>(target), 0));
}

// A finished job matters just while model columns are listed and the job's model is the one shown.
// The kept table is then dropped before prepareAll, which would otherwise sort the values from
// before the job.
void GatherNavigationWidget::ipc_jobfinished(std::shared_ptr<DataStore> record)
{
    if (!record || !m_merge || !modelColumns()) return;
    if (!record->value_exists("ModelName_DelayTime") ||
        QString::fromStdString(record->value_get("ModelName_DelayTime", )) != m_modelNameLabel->text())
        return;
    // A merge of the same name in another data root is another merge; a job
    // of another host sharing this data root did rewrite the model, when its
    // run left its summary there.
    if (!MergeJobs::confirmedHere(record, *m_merge)) return;
    m_modelTable.reset();
    prepareAll();
}

// Moves the selection to a given ID and emits no changed itself, unlike moveToNextRow. An ID that
// is not listed leaves the selection as it is.
void GatherNavigationWidget::selectID(int64_t id)
{
    if (!m_navTable) return;
    const auto at = m_navTable->m_mapID.find(id);
    if (at == m_navTable->m_mapID.end()) return;
    if (at->second < 0 || at->second >= m_navTable->row_count()) {
        std::cout << "GatherNavigationWidget::selectID bad row" << std::endl;
        return;
    }
    m_view->selectRow(static_cast<int>(at->second));
}

void GatherNavigationWidget::setGatherKind(const QString& kind)
{
    m_kind = kind == QLatin1String("Station") ? QStringLiteral("Station") : QStringLiteral("Shot");
    prepareAll();
}

// Both kill slots end here. A notice for the other kind is ignored, since a shot and a station may
// have the same ID number. The flag goes into the navigation table, where the moves read it, and
// if the row is the current one the list moves on, whichever way the flag changed.
void GatherNavigationWidget::killed(const char* kind, int64_t id, bool isKilled)
{
    if (m_kind != QLatin1String(kind)) return;
    const int64_t row = rowOfID(id);
    // rowOfID gives -1 when there is no list, so this test also ends the method before m_navTable
    // would be used as a null pointer.
    if (row < 0 || row >= m_navTable->row_count()) return;
    const int32_t cKilled = m_navTable->column_index(Hdr::Killed, -1);
    if (cKilled < 0) return;
    m_navTable->putInt32(static_cast<uint64_t>(row), cKilled, isKilled ? 1 : 0);
    m_view->refresh();
    if (row == m_view->currentRow()) moveToNextRow();
}

void GatherNavigationWidget::shotKilled(int64_t id, bool isKilled) { killed(Hdr::Shot, id, isKilled); }

void GatherNavigationWidget::stationKilled(int64_t id, bool isKilled) { killed(Hdr::Station, id, isKilled); }

// The sort choices are loaded before prepareAll, which lists nothing while either of them is
// empty.
void GatherNavigationWidget::loadOptionsFromStore(const std::shared_ptr<DataStore>& store)
{
    if (!store) return;
    comboChoice_load(m_comboSort1, *store, "m_comboSort1", QStringLiteral("LineNumber"));
    comboChoice_load(m_comboSort2, *store, "m_comboSort2", QStringLiteral("PointNumber"));
    prepareAll();
}

void GatherNavigationWidget::saveOptionsToStore(const std::shared_ptr<DataStore>& store)
{
    if (!store) return;
    comboChoice_save(m_comboSort1, *store, "m_comboSort1");
    comboChoice_save(m_comboSort2, *store, "m_comboSort2");
}

// ============================================================================
// DigitalArrayFormingWidget
// ============================================================================

DigitalArrayFormingWidget::DigitalArrayFormingWidget(const QString& gatherKind)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3)
{
    // Primary means the gather's own kind: in a station gather the first count is of stations and
    // the second of shots, and in a shot gather the other way round.
    const bool station = gatherKind == QLatin1String("Station");
    m_title = addLabel(QStringLiteral("<font color=blue>Digital Group Forming (DGF) options</font>"), 0,
                       Qt::AlignLeft | Qt::AlignVCenter);
    addSpacing(10);
    addLabel(QStringLiteral("NOTE - these options are also applied to batch processing"));
    addSpacing(10);
    GridLayoutWidget* grid = addGridLayoutWidget(0, 0, 0);
    const char* slot = SLOT(handle_change());
    // These rows get no control of their own; the empty labels keep them open as gaps between the
    // groups of options.
    for (int row : {1, 4, 6, 9, 11, 14}) grid->addLabel(QStringLiteral(), row, 1);
    m_chkOn = grid->addCheckBox(QStringLiteral("DGF on"), 0, 1, this, slot);
    const QString shots = QStringLiteral("Total shots used");
    const QString stations = QStringLiteral("Total stations used");
    m_leNumPrimary = grid->addLabeledLineEdit(station ? stations : shots, QStringLiteral("5"), 2, this, slot);
    m_leNumSecondary = grid->addLabeledLineEdit(station ? shots : stations, QStringLiteral("5"), 3, this, slot);
    m_chkRms = grid->addCheckBox(QStringLiteral("Apply RMS trace balancing"), 5, 1, this, slot);
    m_leMinOffset = grid->addLabeledLineEdit(QStringLiteral("Minimum offset"), QStringLiteral("0"), 7, this, slot);
    m_leMaxOffset = grid->addLabeledLineEdit(QStringLiteral("Maximum offset"), QStringLiteral("20000"), 8, this, slot);
    m_leMaxDistance =
        grid->addLabeledLineEdit(QStringLiteral("Max element separation"), QStringLiteral("1000"), 10, this, slot);
    m_chkElevationResiduals =
        grid->addCheckBox(QStringLiteral("Apply relative elevation residuals"), 12, 1, this, slot);
    m_leElevationVelocity = grid->addLabeledLineEdit(QStringLiteral("Elevation residual velocity"),
                                                     QStringLiteral("3000"), 13, this, slot);
    m_radioMoveout = grid->addLabeledRadioBox(QStringLiteral("Moveout method"),
                                              {QStringLiteral("Moveout trend"), QStringLiteral("LMO")}, 15, this, slot);
    m_leLmoVelocity = grid->addLabeledLineEdit(QStringLiteral("LMO velocity"), QStringLiteral("10000"), 16, this, slot);
    // The velocity serves just the LMO method, index 1 of the radio box. handle_change keeps this
    // state in step from the first change on.
    m_leLmoVelocity->setEnabled(false);
    // What a job started with these options uses, refused under its label
    // by fieldsAccepted while DGF is on.
    checkCountOnAccept(m_leNumPrimary, station ? stations : shots, 2, 50);
    // The labels change places with the gather kind as the captions do, so a refused count is
    // named as the user sees it.
    checkCountOnAccept(m_leNumSecondary, station ? shots : stations, 2, 50);
    checkNumberOnAccept(m_leMinOffset, QStringLiteral("Minimum offset"), 0.0, 200000.0);
    checkNumberOnAccept(m_leMaxOffset, QStringLiteral("Maximum offset"), 0.0, 200000.0);
    checkNumberOnAccept(m_leMaxDistance, QStringLiteral("Max element separation"), 5.0, 2000.0);
    checkNumberOnAccept(m_leElevationVelocity, QStringLiteral("Elevation residual velocity"), 10.0, 200000.0);
    checkNumberOnAccept(m_leLmoVelocity, QStringLiteral("LMO velocity"), 100.0, 100000.0);
    QCheckBox* on = m_chkOn;
    // The conditions are called after the constructor has returned, so they capture the control's
    // pointer by value and read the box afresh each time.
    const auto whileOn = [on] { return on->isChecked(); };
    for (QLineEdit* edit : {m_leNumPrimary, m_leNumSecondary, m_leMinOffset, m_leMaxOffset, m_leMaxDistance})
        askChecksWhile(edit, whileOn);
    QCheckBox* residuals = m_chkElevationResiduals;
    // A field is checked just while its value would be used: this velocity needs DGF and the
    // residuals to be on, and the LMO velocity below needs DGF and the LMO method.
    askChecksWhile(m_leElevationVelocity, [on, residuals] { return on->isChecked() && residuals->isChecked(); });
    RadioBox* moveout = m_radioMoveout;
    askChecksWhile(m_leLmoVelocity, [on, moveout] { return on->isChecked() && moveout->currentIndex() == 1; });
    addStretch(10);
    Tools_Qt::adjustFontSize(this, -1, true);
    Tools_Qt::adjustFontSize(m_title, 1, false);
}

DigitalArrayFormingWidget::~DigitalArrayFormingWidget() = default;

void DigitalArrayFormingWidget::handle_change()
{
    m_leLmoVelocity->setEnabled(m_radioMoveout->currentIndex() == 1);
    Q_EMIT changed();
}

// Collects the controls into one Options value and, when a record is given, writes the same values
// there under the get_ keys. With a null record just the return value is made.
DigitalArrayFormingWidget::Options DigitalArrayFormingWidget::readOptions(const std::shared_ptr<DataStore>& record)
{
    Options o;
    o.on = m_chkOn->isChecked();
    // The fields as their checks read them; a live read never writes into
    // a field.
    o.numPrimary = static_cast<int>(previewCount(m_leNumPrimary, 4));
    o.numSecondary = static_cast<int>(previewCount(m_leNumSecondary, 4));
    o.rms = m_chkRms->isChecked();
    o.minOffset = previewNumber(m_leMinOffset, 0.0);
    o.maxOffset = previewNumber(m_leMaxOffset, 20000.0);
    o.maxDistance = previewNumber(m_leMaxDistance, 100.0);
    o.elevationResiduals = m_chkElevationResiduals->isChecked();
    o.elevationVelocity = previewNumber(m_leElevationVelocity, 3000.0);
    // 0 is the moveout trend and 1 is LMO, in the order of the radio box; the number itself is
    // stored in the record.
    o.moveout = m_radioMoveout->currentIndex();
    o.lmoVelocity = previewNumber(m_leLmoVelocity, 2000.0);
    // The record is filled from o and not by reading the controls again, so it agrees with the
    // options returned.
    if (record) {
        DataStore& r = *record;
        r.value_set_bool("get_on", o.on);
        r.value_set_int("get_num_primary", o.numPrimary);
        r.value_set_int("get_num_secondary", o.numSecondary);
        r.value_set_bool("get_rms", o.rms);
        r.value_set_double("get_minoff", o.minOffset);
        r.value_set_double("get_maxoff", o.maxOffset);
        r.value_set_double("get_max_dist", o.maxDistance);
        r.value_set_bool("get_elev_residuals", o.elevationResiduals);
        r.value_set_double("get_elev_vel", o.elevationVelocity);
        r.value_set_int("get_moveout", o.moveout);
        r.value_set_double("get_lmo", o.lmoVelocity);
    }
    return o;
}

}  // namespace Tarnwick
