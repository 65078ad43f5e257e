#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Tarnwick {

class Buffer;
class Gather;
class Map_Cascade_3;

// The traces of a pre-stack SEG-Y file indexed by shot and, inside each
// shot, by receiver line, filled while the file is scanned in order. Shots
// get ordinals 0, 1, ... in the order they are first met; a shot's receiver
// lines keep the order they were first met in, and each line's trace indices
// ("TraceIndexInFile") the order of the scan.
//
// Record (little-endian): int32 magic 42424242, int32 version 1, int64 shot
// count S, then per shot int64 line count L and per line int64 line number,
// int64 trace count T and T int64 trace indices. The shot keys are not
// stored: a parser read from a record knows its shots by ordinal only and
// has no shot lookup (addGather then indexes nothing).
//
// No lock: one thread uses a parser at a time.
class ShotParser {
public:
    // Empty, ready for a scan.
    ShotParser();
    // Reads a record at the buffer's cursor. A null buffer or a count that
    // does not fit the bytes left ("bad buffer"), another magic ("bad magic")
    // or version ("bad version") leave the parser empty.
    explicit ShotParser(const std::shared_ptr<Buffer>& buffer);

    // Indexes the traces of one gather of the scan, keyed by ("Shot",
    // "LineNumber", "PointNumber", "PointIndex") and ("Station",
    // "LineNumber"); a missing line number or point index counts as 1. A
    // gather without ("Shot", "PointNumber") or ("Trace", "IndexInFile")
    // changes nothing (a line on standard output).
    void addGather(const std::shared_ptr<Gather>& gather);
    // The number of (shot, receiver line) pairs.
    int32_t lineCount() const;
    // Appends the record at the buffer's cursor.
    void save(const std::shared_ptr<Buffer>& buffer);

    static constexpr int32_t kMagic = 42424242;
    static constexpr int32_t kVersion = 1;

    std::shared_ptr<Map_Cascade_3> shotLookup;
    int64_t nextShot = 0;
    std::vector<std::map<int64_t, std::vector<int64_t>>> ShotLineLookupMap;
    std::vector<std::vector<int64_t>> ShotLineID;
};

}  // namespace Tarnwick
