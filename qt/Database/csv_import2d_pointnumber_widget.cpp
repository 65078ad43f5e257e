#include "qt/Database/csv_import2d_pointnumber_widget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/model_base.h"
#include "data/Shared/buffer.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Database/modelmergecolumnsave.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/fileselectorwidget.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Tarnwick {

namespace {

constexpr double kUnset = -999999.0;
constexpr double kValueLimit = 1e20;
// The file is read in blocks of this size; a line cut by a block's end is
// carried over, so memory stays at one block and the longest line.
constexpr uint64_t kBlockBytes = uint64_t(1) << 20;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// One text line [begin, end), followed in memory by a character that ends
// any number (a line feed): when it holds exactly two comma-separated
// fields that are not blank, their PointNumber and value (as `string_split`
// and the C-locale readers give them: blanks around a field do not count,
// a field that is no number reads as 0).
bool parseLine(const char* begin, const char* end, int64_t& point, double& value)
{
    const char* fieldBegin[2] = {nullptr, nullptr};
    const char* fieldEnd[2] = {nullptr, nullptr};
    int fields = 0;
    for (const char* p = begin;;) {
        const auto* comma = static_cast<const char*>(std::memchr(p, ',', static_cast<size_t>(end - p)));
        const char* stop = comma ? comma : end;
        const char* first = p;
        while (first < stop && isBlank(*first)) ++first;
        if (first < stop) {
            if (fields == 2) return false;
            const char* last = stop;
            while (isBlank(last[-1])) --last;
            fieldBegin[fields] = first;
            fieldEnd[fields] = last;
            ++fields;
        }
        if (!comma) break;
        p = comma + 1;
    }
    if (fields != 2) return false;
    // The whole 64-bit range of the PointNumber column; a number outside it
    // reads as 0 like any other text that is no number.
    const char* stop = nullptr;
    bool rangeError = false;
    point = strtoll_c(fieldBegin[0], &stop, &rangeError);
    if (stop == fieldBegin[0] || rangeError) point = 0;
    const std::string_view text(fieldBegin[1], static_cast<size_t>(fieldEnd[1] - fieldBegin[1]));
    if (text == "true") {
        value = 1.0;
    } else if (text == "false") {
        value = 0.0;
    } else {
        value = strtod_c(fieldBegin[1], &stop, &rangeError);
        if (stop == fieldBegin[1] || rangeError || !std::isfinite(value)) value = 0.0;
        value = std::clamp(value, -kValueLimit, kValueLimit);
    }
    return true;
}

// `take(point, value)` for every such line of the file, in file order. The
// number of lines handed over.
template <typename Take>
int64_t forEachPointValue(const std::string& text, Take&& take)
{
    auto& fs = VelmoraFileSystem::instance();
    const RootPath path = VelmoraAppData::root_path_of(text);
    if (text.empty() || !fs.file_exists(path)) return 0;
    const int64_t size = fs.file_size(path);
    if (size <= 0) return 0;
    int64_t taken = 0;
    std::string carried;
    const auto line = [&](const char* begin, const char* end) {
        int64_t point = 0;
        double value = 0.0;
        if (parseLine(begin, end, point, value)) {
            take(point, value);
            ++taken;
        }
    };
    const auto block = [&](const uint8_t* bytes, uint64_t count) {
        const char* p = reinterpret_cast<const char*>(bytes);
        const char* end = p + count;
        while (p < end) {
            const auto* feed = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            if (!feed) {
                carried.append(p, end);
                break;
            }
            if (!carried.empty()) {
                carried.append(p, feed);
                carried.push_back('\n');
                line(carried.data(), carried.data() + carried.size() - 1);
                carried.clear();
            } else {
                line(p, feed);
            }
            p = feed + 1;
        }
        return true;
    };
    const auto buffer = std::make_shared<Buffer>(kBlockBytes);
    fs.buffer_read_blocks(path, 0, static_cast<uint64_t>(size), kBlockBytes, buffer, block);
    if (!carried.empty()) {
        carried.push_back('\n');
        line(carried.data(), carried.data() + carried.size() - 1);
    }
    return taken;
}

}  // namespace

CSV_Import2D_PointNumber_Widget::CSV_Import2D_PointNumber_Widget(std::shared_ptr<Program_Merge> merge,
                                                                 std::shared_ptr<Model_Base> model,
                                                                 std::string tableName)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_merge(std::move(merge)), m_model(std::move(model))
{
    setObjectName(QStringLiteral("CSV_Import2D_PointNumber_Widget"));
    if (m_model) m_table = tableName == "Shot" ? m_model->table_shot() : m_model->table_station();
    GridLayoutWidget* grid = addGridLayoutWidget(0, 3, 3);
    m_file = new FileSelectorWidget_Grid(grid, 0, QStringLiteral("Select CSV file"), true);
    m_file->setParent(this);
    m_leColumn = grid->addLabeledLineEdit(QStringLiteral("Name of column to modify"), QStringLiteral("EDITTHIS"), 1);
    grid->addLabel(QStringLiteral("Column will be added if necessary"), 2, 1, Qt::AlignLeft | Qt::AlignVCenter);
}

CSV_Import2D_PointNumber_Widget::~CSV_Import2D_PointNumber_Widget() = default;

bool CSV_Import2D_PointNumber_Widget::import()
{
    if (!m_model || !m_table) return false;
    const std::string name = m_leColumn->text().toStdString();
    if (!path_name_valid(name)) {
        AskUser::instance().critical(this, QStringLiteral("Cannot import"),
                                     Tools_Qt::nameRefusal(QStringLiteral("Column name"), name));
        return false;
    }
    Table& table = *m_table;
    // A table without point numbers has no row to match; none is made up.
    const int32_t points = table.column_index(Hdr::PointNumber, -1);
    std::unordered_map<int64_t, uint64_t> rowOfPoint;
    rowOfPoint.reserve(static_cast<size_t>(std::max<int64_t>(0, table.row_count())));
    for (int64_t r = 0; points >= 0 && r < table.row_count(); ++r)
        rowOfPoint[table.getInt64(static_cast<uint64_t>(r), points)] = static_cast<uint64_t>(r);

    // The column is added and reset on the first valid line, so that a file
    // without one changes nothing.
    int32_t column = -1;
    const auto take = [&](int64_t point, double value) {
        if (column < 0) {
            column = table.column_add(name, ColumnType::Double);
            for (int64_t r = 0; r < table.row_count(); ++r) table.putDouble(static_cast<uint64_t>(r), column, kUnset);
        }
        const auto it = rowOfPoint.find(point);
        if (it != rowOfPoint.end()) table.putDouble(it->second, column, value);
    };
    if (forEachPointValue(m_file->text().toStdString(), take) == 0) {
        AskUser::instance().critical(this, QStringLiteral("Cannot import"),
                                     QStringLiteral("No line of the file holds a PointNumber and a value"));
        return false;
    }
    return modelMergeColumnSaveTold(this, *m_model, m_merge, name);
}

}  // namespace Tarnwick
