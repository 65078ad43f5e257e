#include "qt/Database/csv_import2d_pointnumber_widget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/model_base.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Database/modelmergecolumnsave.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/fileselectorwidget.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Tarnwick {

namespace {

constexpr double kUnset = -999999.0;
constexpr double kValueLimit = 1e20;

// The (PointNumber, value) of every line of exactly two comma-separated
// fields, in file order; a field that is not a number reads as 0.
std::vector<std::pair<int64_t, double>> pointValues(const std::vector<std::string>& lines)
{
    std::vector<std::pair<int64_t, double>> out;
    std::vector<std::string> fields;
    for (const std::string& line : lines) {
        fields.clear();
        string_split(line, fields);
        if (fields.size() != 2) continue;
        // The whole 64-bit range of the PointNumber column; a number outside
        // it reads as 0 like any other text that is no number.
        const char* end = nullptr;
        bool rangeError = false;
        int64_t point = strtoll_c(fields[0].c_str(), &end, &rangeError);
        if (end == fields[0].c_str() || rangeError) point = 0;
        double value = string_to_double(fields[1], 0.0, -kValueLimit, kValueLimit);
        if (!std::isfinite(value)) value = 0.0;
        out.emplace_back(point, value);
    }
    return out;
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
        AskUser::instance().critical(this, QStringLiteral("Cannot import"), QStringLiteral("Column name not valid"));
        return false;
    }
    std::vector<std::string> lines;
    const std::string path = m_file->text().toStdString();
    auto& fs = VelmoraFileSystem::instance();
    if (!path.empty() && fs.file_exists(path)) fs.text_read(path, lines, false);
    const auto values = pointValues(lines);
    if (values.empty()) {
        AskUser::instance().critical(this, QStringLiteral("Cannot import"),
                                     QStringLiteral("No line of the file holds a PointNumber and a value"));
        return false;
    }

    Table& table = *m_table;
    const int32_t column = table.column_add(name, ColumnType::Double);
    // A table without point numbers has no row to match; none is made up.
    const int32_t points = table.column_index(Hdr::PointNumber, -1);
    std::unordered_map<int64_t, uint64_t> rowOfPoint;
    for (int64_t r = 0; r < table.row_count(); ++r) {
        const auto row = static_cast<uint64_t>(r);
        table.putDouble(row, column, kUnset);
        if (points >= 0) rowOfPoint[table.getInt64(row, points)] = row;
    }
    for (const auto& [point, value] : values) {
        const auto it = rowOfPoint.find(point);
        if (it != rowOfPoint.end()) table.putDouble(it->second, column, value);
    }
    return modelMergeColumnSave(*m_model, m_merge, name);
}

}  // namespace Tarnwick
