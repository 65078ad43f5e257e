/*
 * Lets the user pick a text file of survey positions, turns its lines into a Table and plots
 * latitude against longitude, coloured by elevation. Both buttons start a chain of the same shape:
 * a read method picks and reads the file, a load method builds m_table from the lines, and
 * reload_plot() draws whatever m_table then holds. SEG P1 lines are cut at fixed character
 * positions, with the header lines listed apart, while RRC lines are cleaned and handed to a Table
 * constructor.
 */
#include "qt/Segy/seg_positiondata_widget.h"

#include "data/Shared/table.h"
#include "data/Shared/table_reserve.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_path.h"

#include <QListWidget>
#include <QSplitter>
#include <QVBoxLayout>

#include <cstdlib>
#include <string_view>
#include <iostream>

namespace Tarnwick {

namespace {

// Characters first .. last (1-based, inclusive) of the line, as many as it holds.
std::string_view field(const std::string& line, size_t first, size_t last)
{
    // substr() throws when its start lies past the end, so a line that stops before first gives an
    // empty view. The count may run past the end: field(line, 18, 25) on a 20-character line gives
    // the 3 characters 18 to 20. The view points into line, which must outlive it.
    if (line.size() < first) return {};
    return std::string_view(line).substr(first - 1, last - first + 1);
}

// A decimal integer as strtoll reads it: leading blanks and a sign accepted,
// reading stops at the first non-digit; no digits give 0. The fields hold at
// most nine characters, so the value cannot overflow.
int64_t integerOf(std::string_view text)
{
    size_t k = 0;
    while (k < text.size() && (text[k] == ' ' || (text[k] >= '\t' && text[k] <= '\r'))) ++k;
    bool negative = false;
    // Either sign is stepped over, but only a minus sets the flag: "+125" gives 125 and "-125"
    // gives -125. A second sign is not a digit, so "--5" gives 0.
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) negative = text[k++] == '-';
    int64_t v = 0;
    for (; k < text.size() && text[k] >= '0' && text[k] <= '9'; ++k) v = v * 10 + (text[k] - '0');
    return negative ? -v : v;
}

}  // namespace

Seg_PositionData_Widget::Seg_PositionData_Widget(const std::shared_ptr<Program_Merge>& merge)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_merge(merge)
{
    setObjectName(QStringLiteral("Seg_PositionData_Widget"));
    BoxLayoutWidget* row = addHBoxLayoutWidget(0, 3, 3);
    // SLOT() turns the method name into text, so the compiler does not notice when a renamed
    // method no longer matches it.
    row->addPushButton("Read SEG P1 file", 0, this, SLOT(read_segp1()));
    row->addPushButton("Read Texas RRC file", 0, this, SLOT(read_texas_rrc()));
    m_label1 = row->addColorLabel(, 10, Qt::AlignCenter);

    auto* split = new QSplitter(Qt::Horizontal);
    auto* left = new QSplitter(Qt::Vertical);
    m_headerList = new QListWidget;
    m_tableView = new SimpleTableView;
    left->addWidget(m_headerList);
    left->addWidget(m_tableView);
    split->addWidget(left);
    auto* right = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    BoxLayoutWidget* labelRow = right->addHBoxLayoutWidget(0, 3, 3);
    m_label2 = labelRow->addColorLabel(, 10, Qt::AlignCenter);
    m_mapPlot = new Painter_CompositeWidget(nullptr, true, false, 1, 4);
    right->addWidget(m_mapPlot, 10);
    split->addWidget(right);
    // QSplitter treats sizes that do not add up to its real width as proportions, so two equal,
    // oversized numbers give two equal halves at whatever width the widget has.
    const int kHalf = 100000;
    // The lists and the map share the width, instead of the map squeezed to
    // a strip beside the lists.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    split->setSizes({kHalf, kHalf});
    addWidget(split, 10);
}

void Seg_PositionData_Widget::read_segp1()
{
    const QString path = Tools_Path::getOpenFileName(this, "Select SEG P1 file", );
    // An empty or very short path ends the call here, before anything is cleared, so the present
    // table and plot stay.
    if (path.size() < 3) return;
    std::vector<std::string> lines;
    VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(path.toStdString()), lines, true);
    load_segp1_lines(lines);
}

// Replaces the header list, the table and the plot from lines already in memory. The header
// pointers refer to strings inside lines and are used up before the method returns.
void Seg_PositionData_Widget::load_segp1_lines(const std::vector<std::string>& lines)
{
    m_headerList->clear();
    std::vector<const std::string*> headers;
    m_table = segp1_table(lines, headers);
    for (const std::string* line : headers) m_headerList->addItem(QString::fromStdString(*line));
    m_tableView->setTable(m_table);
    reload_plot();
}

// Works in two passes: the first marks header lines and counts the others, so that room can be
// reserved, and the second fills one row per remaining line. The pointers added to headers hold
// only while lines is neither changed nor destroyed.
std::shared_ptr<Table> Seg_PositionData_Widget::segp1_table(const std::vector<std::string>& lines,
                                                            std::vector<const std::string*>& headers)
{
    auto table = std::make_shared<Table>("P1", 0);
    const int32_t point = table->column_add("PointNumber", ColumnType::Int64);
    const int32_t lat = table->column_add("Latitude", ColumnType::Double);
    const int32_t lon = table->column_add("Longitude", ColumnType::Double);
    const int32_t east = table->column_add("Easting", ColumnType::Double);
    const int32_t north = table->column_add("Northing", ColumnType::Double);
    const int32_t elev = table->column_add("Elevation", ColumnType::Double);
    // A header line starts with "H"; it and the 19 lines after it are listed.
    std::vector<char> isHeader(lines.size());
    uint64_t rows = 0;
    // Far enough below zero that lines before the first "H" count as data: at index 0 the distance
    // is 9999, not under 20.
    int64_t lastHeader = -9999;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Each "H" line restarts the block of 20. One at index 0 covers 0 to 19, and another at
        // index 5 stretches the block to 24.
        if (!lines[i].empty() && lines[i][0] == 'H') lastHeader = int64_t(i);
        isHeader[i] = int64_t(i) - lastHeader < 20;
        rows += isHeader[i] ? 0 : 1;
    }
    // The columns get their room at once rather than growing row by row.
    table_reserve_numeric_rows(*table, rows);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (isHeader[i]) {
            headers.push_back(&line);
            continue;
        }
        // Fields missing from a short line read as empty (0).
        const auto r = uint64_t(table->addRow());
        table->putInt64(r, point, integerOf(field(line, 18, 25)));
        // The longitude field is one character wider than the latitude field, 9 against 8.
        // Characters 35 and 45, between the fields, are not read.
        table->putDouble(r, lat, dms_text_to_degrees(std::string(field(line, 27, 34))));
        table->putDouble(r, lon, dms_text_to_degrees_lon(std::string(field(line, 36, 44))));
        // The last three fields are whole numbers in tenths: "  123456" is stored as 12345.6. A
        // written decimal point would end the number early, since integerOf() stops at the first
        // non-digit.
        table->putDouble(r, east, 0.1 * double(integerOf(field(line, 46, 53))));
        table->putDouble(r, north, 0.1 * double(integerOf(field(line, 54, 61))));
        table->putDouble(r, elev, 0.1 * double(integerOf(field(line, 62, 66))));
    }
    return table;
}

void Seg_PositionData_Widget::read_texas_rrc()
{
    const QString path = Tools_Path::getOpenFileName(this, "Select CSV file", );
    if (path.size() < 3) return;
    std::vector<std::string> lines;
    VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(path.toStdString()), lines, false);
    load_rrc_lines(lines);
}

void Seg_PositionData_Widget::load_rrc_lines(const std::vector<std::string>& lines)
{
    std::vector<std::string> cleaned;
    for (const std::string& line : lines) {
        // Only lines that are empty before cleaning are dropped; a line left empty by the cleaning
        // would still be passed on.
        if (line.empty()) continue;
        cleaned.push_back(string_keep_chars(line, ",.- "));
        std::cout << cleaned.back() << std::endl;
    }
    // An empty file gives an empty table (and an emptied map).
    m_table = cleaned.empty() ? std::make_shared<Table>("RRC", 0) : std::make_shared<Table>("RRC", cleaned, false, true);
    reload_plot();
}

void Seg_PositionData_Widget::reload_plot()
{
    // Clearing comes before the null check, so a missing table leaves no points of an earlier one
    // behind.
    m_mapPlot->m_plot->clearRenderables();
    m_mapPlot->clearRenderables();
    if (!m_table) {
        m_mapPlot->mooz();
        return;
    }
    auto points = std::make_shared<PR_Table>();
    points->setTable(m_table);
    // These three names must stay equal to the ones segp1_table() gives its columns.
    points->m_xColumn = "Longitude";
    points->m_yColumn = "Latitude";
    points->m_colorColumn = "Elevation";
    points->m_colorByColumn = true;
    points->m_xScale = -1.0;
    m_mapPlot->setHorizontalAxisTitle("Longitude");
    m_mapPlot->setVerticalAxisTitle("Latitude");
    m_mapPlot->addRenderable(points, 1000);
    m_mapPlot->setScaleMethod_0();
    m_mapPlot->mooz();
}

}  // namespace Tarnwick
