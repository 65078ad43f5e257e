#pragma once

// A helper of the tests, never of the program.
#ifdef VELMORA_PROGRAM_SOURCE
#error "a test helper is included by a source of the program"
#endif

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick::Test {

// A project of the sibling product Cardovane, written as the sibling lays it
// out, for the tests and benchmarks of its reader (the sibling itself is not
// on this machine):
//
//   home/RefractionProjects/<project>/
//     Versions/<version>/CSV/SHOT.csv, RECEIVER.csv   geometry (comma text)
//     TraceTable/Trace.csv                            "info" line, then a
//                                                     "header" line per column
//     TraceTable/Trace.data                           big-endian fixed rows
//     Data/<name>.sgy_wcf                             compressed seismic
//     MoveoutTrend.data, polygon.pt                   big-endian records
//
// Set the fields, then `write`. Row r belongs to shot ID 1000 + r / stations
// and receiver ID 5000 + r % stations unless `ids` says otherwise; shot k
// lies at (200 k + 25, 30), station s at (50 s, 0).
class SiblingProject {
public:
    struct Column {
        std::string name;
        // As Trace.csv names it: "int", "float" or anything else (read as int).
        std::string type;
    };
    struct TrendLocation {
        double x = 0.0;
        double y = 0.0;
        // (offset, time) pairs.
        std::vector<std::pair<float, float>> picks;
    };

    SiblingProject(std::string home, std::string project = "Survey", std::string version = "V1");

    // ---- what is written ------------------------------------------------------
    int32_t shots = 4;
    int32_t stations = 50;
    // Rows of the trace table; shots * stations when negative.
    int64_t rows = -1;
    // (shot ID, receiver ID) of a row; empty for the default layout.
    std::function<std::pair<int32_t, int32_t>(int64_t)> ids;
    // Columns at offsets 0, 4, 8, ... of rows of `rowSize` bytes (4 per
    // column when 0).
    std::vector<Column> columns = {{"ShotID", "int"},       {"ReceiverID", "int"}, {"IndexInFile", "int"},
                                   {"FBP_User", "int"},     {"FBP_PickT", "float"}, {"Static", "float"}};
    int64_t rowSize = 0;
    // Positions of shot k (ID 1000 + k) and station s (ID 5000 + s), written
    // as whole numbers; empty for the layout above.
    std::function<std::pair<double, double>(int32_t)> shotPosition;
    std::function<std::pair<double, double>(int32_t)> stationPosition;
    // The geometry files also carry LineNumber, PointNumber and PointIndex:
    // shot k at line `line`, point 100 + k, index 1; station s at line
    // `line`, point 100 + s, index 1.
    bool linePoints = false;
    int32_t line = 1;
    // The geometry files leave out these IDs.
    std::vector<int32_t> shotsLeftOut;
    std::vector<int32_t> stationsLeftOut;
    // Compressed seismic: one trace per row.
    bool seismic = true;
    std::string seismicName = "seismic.sgy_wcf";
    int32_t samplesPerBlock = 8;
    int32_t blocksPerTrace = 3;
    float sampleInterval = 2.0f;
    bool littleEndianHeader = false;
    // When set, trace `row` is silent but for one sample of byte 100 at
    // spikeSample(row), and wholly silent (a dead trace) where that is
    // negative; otherwise its bytes are `sampleByte`.
    std::function<int32_t(int64_t)> spikeSample;
    std::vector<TrendLocation> trend = {{1000.0, 30.0, {{500.0f, 300.0f}, {1500.0f, 700.0f}}}};
    bool polygon = true;
    std::vector<std::pair<double, double>> polygonPoints = {{-100, -100}, {3000, -100}, {3000, 500}, {-100, 500}};

    void write() const;
    // Only the parts (each writes its files anew).
    void writeTraceTable() const;
    void writeGeometry() const;
    void writeSeismic(const std::string& path, int64_t traces) const;
    void writeTrend() const;
    void writePolygon() const;

    // ---- what was written --------------------------------------------------------
    std::string m_home;
    std::string m_project;
    std::string m_version;
    std::string projectFolder() const;
    std::string versionFolder() const;
    std::string traceCsvPath() const;
    std::string traceDataPath() const;
    std::string sideFolder() const;
    std::string seismicPath() const;

    int64_t rowCount() const { return rows >= 0 ? rows : int64_t(shots) * stations; }
    int64_t bytesPerRow() const { return rowSize > 0 ? rowSize : 4 * static_cast<int64_t>(columns.size()); }
    std::pair<int32_t, int32_t> idsOf(int64_t row) const;
    // The 4 bytes of a cell as they are written: int columns hold the IDs, the
    // row ("IndexInFile") or 100 + row % 50; float columns 50.5 + row % 7,
    // "Static" row / 4.
    uint32_t cellBits(int64_t row, const Column& column) const;
    static int32_t pickUser(int64_t row) { return 100 + static_cast<int32_t>(row % 50); }
    static float pickFloat(int64_t row) { return 50.5f + static_cast<float>(row % 7); }
    static double shotX(int32_t k) { return 200.0 * k + 25.0; }
    static double shotY(int32_t) { return 30.0; }
    static double stationX(int32_t s) { return 50.0 * s; }
    static double stationY(int32_t) { return 0.0; }
    // Sample byte j and block scale k of trace `row`; decoded sample j is
    // byte * 125 / scale of its block.
    static int8_t sampleByte(int64_t row, int32_t j)
    {
        return static_cast<int8_t>((row * 7 + j * 3) % 101 - 50);
    }
    static float blockScale(int64_t row, int32_t k) { return (row + k) % 2 == 0 ? 125.0f : 250.0f; }
};

// Big-endian and little-endian bytes of numbers, for hand-made files.
void appendBE32(std::vector<uint8_t>& out, uint32_t bits);
void appendBEInt(std::vector<uint8_t>& out, int32_t value);
void appendBEFloat(std::vector<uint8_t>& out, float value);
void appendBEDouble(std::vector<uint8_t>& out, double value);
void appendLEInt(std::vector<uint8_t>& out, int32_t value);
void appendLEFloat(std::vector<uint8_t>& out, float value);
// Writes the bytes as the whole file (folders made); false when it could not.
bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readBytes(const std::string& path);
bool writeLines(const std::string& path, const std::vector<std::string>& lines);

}  // namespace Tarnwick::Test
