/*
 * Builds, for each shot, the file indices of its traces grouped by receiver line, and stores that
 * grouping in a binary record. A parser starts either empty and grows by gathers, or is filled
 * from a record and then takes no more gathers. ShotLineID and ShotLineLookupMap run in parallel
 * by shot number: the first keeps the receiver lines in order of first appearance, the second
 * finds a line's trace indices. Saving walks the first and looks up the second, so a change to one
 * must be matched in the other, and reader and writer must agree on the record layout.
 */
#include "data/Seismic/segy_iterator.h"

#include "data/Gather/gather.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/map_cascade.h"

#include <cstring>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "data/Seismic/segy_iterator";

// The header's value rounded to the nearest integer, or the default when the
// gather has no such header.
int64_t valueOr(Trace& trace, int32_t slot, int64_t defaultValue)
{
    return slot < 0 ? defaultValue : trace.getHeaderInt64(slot);
}

}  // namespace

namespace {

// Looks at how the 16-bit value 1 lies in memory: the first byte is 1 when the low byte comes
// first and 0 otherwise.
bool hostIsLittleEndian()
{
    const uint16_t probe = 1;
    uint8_t first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

}  // namespace

ShotParser::ShotParser() : shotLookup(std::make_shared<Map_Cascade_3>()) {}

// Leaves shotLookup null, which is how addGather recognises a parser that came from a record. Any
// failed check leaves both shot lists empty.
ShotParser::ShotParser(const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer) {
        VELMORA_REPORT("bad buffer");
        return;
    }
    Buffer& b = *buffer;
    if (b.remaining() < 8) {
        VELMORA_REPORT("bad buffer");
        return;
    }
    if (b.getInt32() != kMagic) {
        VELMORA_REPORT("bad magic");
        return;
    }
    if (b.getInt32() != kVersion) {
        VELMORA_REPORT("bad version");
        return;
    }
    // Every count is checked against the bytes it needs before anything is
    // allocated: a shot needs its line count, a line its number and trace
    // count, a trace its index.
    const auto fits = [&b](int64_t count, uint64_t bytesEach) {
        // Divides the bytes left instead of multiplying the count, so a huge count cannot overflow
        // the test. With 100 bytes left and 16 bytes each, 6 items pass and 7 do not.
        return count >= 0 && static_cast<uint64_t>(count) <= b.remaining() / bytesEach;
    };
    // Empties both lists together, so a record that breaks off half way leaves no partly read
    // shots and the lists stay equal in length.
    const auto bad = [this]() {
        ShotLineLookupMap.clear();
        ShotLineID.clear();
        VELMORA_REPORT("bad buffer");
    };
    // The lists are copied whole where the record's byte order is the
    // host's.
    const bool bulk = !b.m_swap && hostIsLittleEndian();
    if (b.remaining() < 8) { bad(); return; }
    const int64_t shots = b.getInt64();
    if (!fits(shots, 8)) { bad(); return; }
    ShotLineLookupMap.reserve(static_cast<size_t>(shots));
    ShotLineID.reserve(static_cast<size_t>(shots));
    for (int64_t n = 0; n < shots; ++n) {
        ShotLineLookupMap.emplace_back();
        ShotLineID.emplace_back();
        if (b.remaining() < 8) { bad(); return; }
        const int64_t lines = b.getInt64();
        if (!fits(lines, 16)) { bad(); return; }
        for (int64_t l = 0; l < lines; ++l) {
            if (b.remaining() < 16) { bad(); return; }
            const int64_t line = b.getInt64();
            ShotLineID.back().push_back(line);
            std::vector<int64_t>& indices = ShotLineLookupMap.back()[line];
            indices.clear();
            const int64_t traces = b.getInt64();
            if (!fits(traces, 8)) { bad(); return; }
            if (bulk) {
                indices.resize(static_cast<size_t>(traces));
                b.getBytes(indices.data(), static_cast<uint64_t>(traces) * 8);
            } else {
                indices.reserve(static_cast<size_t>(traces));
                for (int64_t t = 0; t < traces; ++t) indices.push_back(b.getInt64());
            }
        }
    }
}

// The headers are checked before the loop, so a refused gather changes nothing. Point number and
// index in file are required; line numbers and point index fall back to 1.
void ShotParser::addGather(const std::shared_ptr<Gather>& gather)
{
    if (!gather) {
        std::cout << "segy_iterator: gather.get() == nullptr" << std::endl;
        return;
    }
    Gather& g = *gather;
    if (!g.headerExists(Hdr::Shot, Hdr::PointNumber)) {
        std::cout << "segy_iterator: gather->headerExists(Hdr::Shot, Hdr::PointNumber) == false" << std::endl;
        return;
    }
    const int32_t hPoint = g.headerIndex(Hdr::Shot, Hdr::PointNumber);
    const int32_t hLine = g.headerIndex(Hdr::Shot, Hdr::LineNumber);
    const int32_t hPointIndex = g.headerIndex(Hdr::Shot, Hdr::PointIndex);
    const int32_t hIndexInFile = g.headerIndex(Hdr::Trace, Hdr::IndexInFile);
    const int32_t hReceiverLine = g.headerIndex(Hdr::Station, Hdr::LineNumber);
    if (hIndexInFile < 0) {
        std::cout << "segy_iterator: bad index_indexInFile < 0" << std::endl;
        return;
    }
    // A parser read from a record has no shot keys to extend.
    if (!shotLookup) {
        std::cout << "segy_iterator: a parser read from a record is not extended" << std::endl;
        return;
    }
    const int32_t n = g.traceCount();
    for (int32_t i = 0; i < n; ++i) {
        Trace& t = *g.getTrace(i, false);
        const int64_t line = valueOr(t, hLine, 1);
        const int64_t point = t.getHeaderInt64(hPoint);
        const int64_t pointIndex = valueOr(t, hPointIndex, 1);
        if (!shotLookup->contains(line, point, pointIndex)) {
            // The stored number is the shot's position in both lists, so the count must rise in
            // step with the two emplace_back calls below.
            shotLookup->set(line, point, pointIndex, nextShot++);
            ShotLineLookupMap.emplace_back();
            ShotLineID.emplace_back();
        }
        const auto shot = static_cast<size_t>(shotLookup->get(line, point, pointIndex));
        const int64_t receiverLine = valueOr(t, hReceiverLine, 1);
        auto& lines = ShotLineLookupMap[shot];
        auto found = lines.find(receiverLine);
        if (found == lines.end()) {
            found = lines.emplace(receiverLine, std::vector<int64_t>()).first;
            ShotLineID[shot].push_back(receiverLine);
        }
        found->second.push_back(t.getHeaderInt64(hIndexInFile));
    }
}

// Adds up the receiver lines shot by shot, so a line number used by two shots counts twice: shots
// with 3 and 2 lines give 5.
int32_t ShotParser::lineCount() const
{
    int64_t count = 0;
    for (const auto& lines : ShotLineID) count += static_cast<int64_t>(lines.size());
    return static_cast<int32_t>(count);
}

void ShotParser::save(const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer) {
        VELMORA_REPORT("bad buffer");
        return;
    }
    if (ShotLineLookupMap.size() != ShotLineID.size()) {
        VELMORA_REPORT("ShotLineLookupMap.size() != ShotLineID.size()");
        return;
    }
    Buffer& b = *buffer;
    const bool bulk = !b.m_swap && hostIsLittleEndian();
    b.putInt32(kMagic);
    b.putInt32(kVersion);
    b.putInt64(static_cast<int64_t>(ShotLineID.size()));
    bool reported = false;
    for (size_t n = 0; n < ShotLineID.size(); ++n) {
        b.putInt64(static_cast<int64_t>(ShotLineID[n].size()));
        // Lines are written in order of first appearance, not in the map's order, so reading the
        // record back restores the same sequence.
        for (const int64_t line : ShotLineID[n]) {
            b.putInt64(line);
            auto found = ShotLineLookupMap[n].find(line);
            if (found == ShotLineLookupMap[n].end()) {
                if (!reported) VELMORA_REPORT("Station line not in ShotLineLookupMap");
                reported = true;
                // An empty list is added so that a trace count of 0 still follows the line number;
                // without it a reader would lose its place in the record.
                found = ShotLineLookupMap[n].emplace(line, std::vector<int64_t>()).first;
            }
            b.putInt64(static_cast<int64_t>(found->second.size()));
            if (bulk) b.putBytes(found->second.data(), found->second.size() * 8);
            else
                for (const int64_t index : found->second) b.putInt64(index);
        }
    }
}

}  // namespace Tarnwick
