/*
 * Builds a small survey project on disk from the fields of one object, so that a reader can be run
 * on files whose contents are known. The free functions turn numbers into bytes of a fixed order.
 * The class writers join those bytes or lines of text into files below the home folder, reading
 * the fields as they stand at the call, so set them first. Cell values are computed from the row
 * number alone unless `ids` is set, so a test can ask `idsOf` or `cellBits` for what a row should
 * hold.
 */
#include "tests/tools/siblingproject.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

namespace Tarnwick::Test {

namespace {

void makeParent(const std::string& path)
{
    // Drops the last part of the path: "/h/a/b.data" makes "/h/a". A folder that already exists
    // counts as made.
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
}

// Coordinates here are whole numbers; written without locale.
std::string whole(double v)
{
    // The cast cuts toward zero, so 49.9 from a position function is written as 49.
    return std::to_string(static_cast<int64_t>(v));
}

uint32_t floatBits(float value)
{
    // Copies the bit pattern, not the number: 1.0f gives 0x3F800000. A pointer cast would break
    // the aliasing rules.
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return bits;
}

}  // namespace

void appendBE32(std::vector<uint8_t>& out, uint32_t bits)
{
    // Shifting the value makes the order independent of the machine: 0x01020304 gives 01 02 03 04.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(bits >> shift));
}

void appendBEInt(std::vector<uint8_t>& out, int32_t value)
{
    // The conversion wraps modulo 2^32, so -1 becomes FF FF FF FF.
    appendBE32(out, static_cast<uint32_t>(value));
}

void appendBEFloat(std::vector<uint8_t>& out, float value)
{
    appendBE32(out, floatBits(value));
}

void appendBEDouble(std::vector<uint8_t>& out, double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(bits >> shift));
}

void appendLEInt(std::vector<uint8_t>& out, int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    // Lowest byte first: 1000 (0x3E8) gives E8 03 00 00.
    for (int shift = 0; shift <= 24; shift += 8) out.push_back(static_cast<uint8_t>(bits >> shift));
}

void appendLEFloat(std::vector<uint8_t>& out, float value)
{
    appendLEInt(out, static_cast<int32_t>(floatBits(value)));
}

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    makeParent(path);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // An empty vector may have a null data pointer, so the write is skipped; the result is an
    // empty file and success.
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing comes first, so the file is closed after a short write too. Its result counts
    // because buffered bytes may reach the disk only here.
    return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> readBytes(const std::string& path)
{
    std::vector<uint8_t> out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened gives the same empty result as an empty file.
    if (!f) return out;
    uint8_t block[65536];
    size_t n = 0;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) out.insert(out.end(), block, block + n);
    std::fclose(f);
    return out;
}

bool writeLines(const std::string& path, const std::vector<std::string>& lines)
{
    std::vector<uint8_t> bytes;
    for (const auto& line : lines) {
        bytes.insert(bytes.end(), line.begin(), line.end());
        // The last line gets its newline too.
        bytes.push_back('\n');
    }
    return writeBytes(path, bytes);
}

// ============================================================================

SiblingProject::SiblingProject(std::string home, std::string project, std::string version)
    : m_home(std::move(home)), m_project(std::move(project)), m_version(std::move(version))
{
}

std::string SiblingProject::projectFolder() const
{
    return m_home + "/RefractionProjects/" + m_project;
}

std::string SiblingProject::versionFolder() const
{
    return projectFolder() + "/Versions/" + m_version;
}

std::string SiblingProject::traceCsvPath() const
{
    return projectFolder() + "/TraceTable/Trace.csv";
}

std::string SiblingProject::traceDataPath() const
{
    return projectFolder() + "/TraceTable/Trace.data";
}

std::string SiblingProject::sideFolder() const
{
    // None of the writers here makes or fills this folder.
    return projectFolder() + "/Velmora";
}

std::string SiblingProject::seismicPath() const
{
    return projectFolder() + "/Data/" + seismicName;
}

std::pair<int32_t, int32_t> SiblingProject::idsOf(int64_t row) const
{
    if (ids) return ids(row);
    // With 50 stations, row 123 is shot 1002 and receiver 5023. `stations` must not be zero here.
    // Rows beyond shots * stations run on to shot IDs that the geometry does not list.
    return {1000 + static_cast<int32_t>(row / stations), 5000 + static_cast<int32_t>(row % stations)};
}

uint32_t SiblingProject::cellBits(int64_t row, const Column& column) const
{
    // The ID names are tested before the type, so these columns hold integer bits even when
    // declared "float".
    if (column.name == "ShotID") return static_cast<uint32_t>(idsOf(row).first);
    if (column.name == "ReceiverID") return static_cast<uint32_t>(idsOf(row).second);
    if (column.type == "float") {
        if (column.name == "Static") return floatBits(static_cast<float>(row) / 4.0f);
        return floatBits(pickFloat(row));
    }
    if (column.name == "IndexInFile") return static_cast<uint32_t>(row);
    return static_cast<uint32_t>(pickUser(row));
}

void SiblingProject::write() const
{
    // Each part also makes the folders it needs, so a test can call one alone.
    QDir().mkpath(QString::fromStdString(versionFolder() + "/CSV"));
    writeTraceTable();
    writeGeometry();
    // One trace per row keeps "IndexInFile", which is the row itself, a valid trace index.
    if (seismic) writeSeismic(seismicPath(), rowCount());
    // Skipping a part does not delete its file from an earlier write into the same folder.
    if (!trend.empty()) writeTrend();
    if (polygon) writePolygon();
}

void SiblingProject::writeTraceTable() const
{
    const int64_t n = rowCount();
    const int64_t size = bytesPerRow();
    // The default fields give "info,Trace,24,200": six columns of 4 bytes, 4 * 50 rows.
    std::vector<std::string> lines = {"info,Trace," + std::to_string(size) + "," + std::to_string(n)};
    for (size_t c = 0; c < columns.size(); ++c)
        lines.push_back("header," + columns[c].name + "," + columns[c].type + "," + std::to_string(4 * c));
    writeLines(traceCsvPath(), lines);

    makeParent(traceDataPath());
    std::FILE* f = std::fopen(traceDataPath().c_str(), "wb");
    if (!f) return;
    // Blocks bound the memory a long table takes: 65536 rows of 24 bytes are 1.5 MiB.
    constexpr int64_t kBlockRows = 1 << 16;
    std::vector<uint8_t> block;
    for (int64_t first = 0; first < n; first += kBlockRows) {
        const int64_t last = std::min(n, first + kBlockRows);
        // The zeros remain wherever `rowSize` is larger than the columns fill.
        block.assign(static_cast<size_t>((last - first) * size), 0);
        for (int64_t r = first; r < last; ++r) {
            uint8_t* row = block.data() + (r - first) * size;
            // A column that does not fit whole in the row is left out of the data, though
            // Trace.csv still lists it: a `rowSize` of 10 holds two cells, then two zero bytes.
            for (size_t c = 0; c < columns.size() && int64_t(4 * c + 4) <= size; ++c) {
                const uint32_t bits = cellBits(r, columns[c]);
                for (int b = 0; b < 4; ++b) row[4 * c + b] = static_cast<uint8_t>(bits >> (24 - 8 * b));
            }
        }
        std::fwrite(block.data(), 1, block.size(), f);
    }
    std::fclose(f);
}

void SiblingProject::writeGeometry() const
{
    // The lists hold full IDs such as 1002, not indexes. The trace table ignores them, so its rows
    // still name the IDs left out.
    const std::set<int32_t> noShots(shotsLeftOut.begin(), shotsLeftOut.end());
    const std::set<int32_t> noStations(stationsLeftOut.begin(), stationsLeftOut.end());
    const std::string lpiHeader = linePoints ? ",LineNumber,PointNumber,PointIndex" : "";
    const auto lpi = [this](int32_t n) {
        return linePoints ? "," + std::to_string(line) + "," + std::to_string(100 + n) + ",1" : std::string();
    };
    std::vector<std::string> shot = {"ShotID,Easting,Northing,Elevation,Polarity" + lpiHeader};
    for (int32_t k = 0; k < shots; ++k) {
        if (noShots.count(1000 + k)) continue;
        const auto [x, y] = shotPosition ? shotPosition(k) : std::make_pair(shotX(k), shotY(k));
        // Shot 3 becomes "1003,625,30,110,-1"; odd shots get polarity -1.
        shot.push_back(std::to_string(1000 + k) + "," + whole(x) + "," + whole(y) +
                       ",110," + (k % 2 == 0 ? "1" : "-1") + lpi(k));
    }
    std::vector<std::string> receiver = {"ReceiverID,Easting,Northing,Elevation" + lpiHeader};
    for (int32_t s = 0; s < stations; ++s) {
        if (noStations.count(5000 + s)) continue;
        const auto [x, y] = stationPosition ? stationPosition(s) : std::make_pair(stationX(s), stationY(s));
        receiver.push_back(std::to_string(5000 + s) + "," + whole(x) + "," + whole(y) + ",100" + lpi(s));
    }
    writeLines(versionFolder() + "/CSV/SHOT.csv", shot);
    writeLines(versionFolder() + "/CSV/RECEIVER.csv", receiver);
}

void SiblingProject::writeSeismic(const std::string& path, int64_t traces) const
{
    makeParent(path);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::vector<uint8_t> header;
    // Only the header follows `littleEndianHeader`; the trace records below stay big-endian.
    auto headerInt = [&](int32_t v) { littleEndianHeader ? appendLEInt(header, v) : appendBEInt(header, v); };
    headerInt(420024);
    headerInt(1000);
    if (littleEndianHeader) appendLEFloat(header, sampleInterval);
    else appendBEFloat(header, sampleInterval);
    headerInt(samplesPerBlock);
    headerInt(blocksPerTrace);
    // The five values take 20 bytes; zeros fill up to 100, where the first trace starts.
    header.resize(100, 0);
    std::fwrite(header.data(), 1, header.size(), f);
    std::vector<uint8_t> record;
    for (int64_t i = 0; i < traces; ++i) {
        record.clear();
        // Four bytes precede the blocks, so a default record is 4 + 3 * (4 + 8) = 40 bytes and
        // trace i starts at 100 + 40 * i.
        appendBEFloat(record, 0.0f);
        for (int32_t k = 0; k < blocksPerTrace; ++k) {
            appendBEFloat(record, blockScale(i, k));
            for (int32_t l = 0; l < samplesPerBlock; ++l) {
                const int32_t j = k * samplesPerBlock + l;
                // `j` counts through the whole trace, so spike sample 10 falls in block 1 at
                // position 2. A negative spike sample matches no `j`, which leaves all bytes zero.
                const int8_t byte = spikeSample ? (spikeSample(i) == j ? int8_t(100) : int8_t(0)) : sampleByte(i, j);
                record.push_back(static_cast<uint8_t>(byte));
            }
        }
        std::fwrite(record.data(), 1, record.size(), f);
    }
    std::fclose(f);
}

void SiblingProject::writeTrend() const
{
    std::vector<uint8_t> bytes;
    appendBEInt(bytes, 34534511);
    appendBEInt(bytes, 1000);
    appendBEInt(bytes, static_cast<int32_t>(trend.size()));
    for (const auto& location : trend) {
        appendBEInt(bytes, 20987654);
        appendBEInt(bytes, 1000);
        appendBEDouble(bytes, location.x);
        appendBEDouble(bytes, location.y);
        appendBEInt(bytes, static_cast<int32_t>(location.picks.size()));
        for (const auto& [offset, time] : location.picks) {
            // The pair holds the offset first, but the file takes the time first: (500, 300) is
            // written as 300, 500.
            appendBEFloat(bytes, time);
            appendBEFloat(bytes, offset);
        }
    }
    writeBytes(projectFolder() + "/MoveoutTrend.data", bytes);
}

void SiblingProject::writePolygon() const
{
    std::vector<uint8_t> bytes;
    appendBEInt(bytes, 941854);
    appendBEInt(bytes, 0);
    // Points go out as listed, with no closing point added; an empty list still gives a file, with
    // count 0.
    appendBEInt(bytes, static_cast<int32_t>(polygonPoints.size()));
    for (const auto& [x, y] : polygonPoints) {
        appendBEDouble(bytes, x);
        appendBEDouble(bytes, y);
    }
    writeBytes(projectFolder() + "/polygon.pt", bytes);
}

}  // namespace Tarnwick::Test
