#pragma once

#include "data/Job/job_base.h"
#include "data/Seismic/segyexporter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class JobOptions;
class Gather;
class Map_Cascade_1;
class Map_Cascade_2;
class Map_Cascade_3;
class Program_Merge;
class Table;
class Buffer;
class Trace;
struct VolumeStackerLookups;
struct VolumeStackerTables;

// One statics set of the volume stacker: a statics column of one refraction
// model's shot and station tables. Each CMP bin handed to it (`m_input`) is
// shifted by its shots' and stations' statics and summed into one trace of
// the output volume (kept as the SEG-Y traces the volume's exporter makes of
// them, `m_volumeTraces`); `write` stores the volume as
// "<outpath>/<type>___<model>___<column>.sgy" with "Dictionary.segy_csv".
// One thread uses an object at a time.
class VolumeStackerThread {
public:
    // Loads the model's shot and station tables, or takes them from
    // `tables` (loaded by an earlier set of the same model, which said
    // nothing while loading: the same tables and lines).
    VolumeStackerThread(const std::shared_ptr<Program_Merge>& merge, const std::string& type,
                        const std::string& modelName, const std::string& column, const RootPath& outputFolder,
                        double maxTime, const std::shared_ptr<VolumeStackerTables>& tables = nullptr);
    ~VolumeStackerThread();
    VolumeStackerThread(const VolumeStackerThread&) = delete;
    VolumeStackerThread& operator=(const VolumeStackerThread&) = delete;

    // Stacks `m_input` into one new trace of the volume; a bin with a
    // shot or station the model does not hold gets no trace (said on standard
    // output, counted in `m_binsLeftOut`; with `m_holdMessages` the lines
    // are kept in `m_messages` for the caller to print).
    void stack();

    // What `stackBin` gives for the bins of one part of the work: the
    // stacked traces as the volume holds them (`encode`).
    struct Stacked {
        std::vector<uint8_t> traces;
        int64_t leftOut = 0;
        std::string messages;
    };
    // Appends the stacked traces (not the lines) to the volume.
    void keep(const Stacked& done);
    // Appends the SEG-Y trace that SegyExporter::appendEnsemble writes for a
    // trace of the output gather (see `m_output`) of these samples
    // (`m_samplesPerTrace`) and headers.
    void encode(const float* samples, double cdpX, double cdpY, int32_t inlineNumber, int32_t crossline,
                std::vector<uint8_t>& out) const;
    // `stack` for one bin (the gather is changed), kept in `into` instead of
    // the output: its trace, or 1 more left out and its line. Once
    // `m_tablesPrepared`, several threads may stack distinct gathers at once.
    void stackBin(const std::shared_ptr<Gather>& input, Stacked& into);
    // False when the volume could not be written: writeVolume, then
    // writeDictionary ("Dictionary.segy_csv" beside it, the same for every
    // set).
    [[nodiscard]] bool write();
    [[nodiscard]] bool writeVolume();
    [[nodiscard]] bool writeDictionary();
    // The dictionary file beside the volume.
    RootPath dictionaryFile() const { return m_outputFolder.child("Dictionary.segy_csv"); }

    std::shared_ptr<Gather> m_input;
    std::shared_ptr<Table> m_shotTable;
    std::shared_ptr<Table> m_stationTable;
    std::string m_column;
    RootPath m_outputFolder;
    RootPath m_outputFile;
    std::vector<std::string> m_textLines;
    // The output gather's layout: its four headers, no traces (each trace
    // the stacked samples, stored and working alike, and a header row of
    // those four).
    std::shared_ptr<Gather> m_output;
    // The volume's traces as the file holds them, behind its headers.
    std::shared_ptr<Buffer> m_volumeTraces;
    uint64_t m_volumeBytes = 0;
    // The output dictionary's headers in the output gather's header order:
    // the gather's slots, and the bytes and SEG-Y types they go to; and the
    // gather's TraceCode slot (none: -9999).
    std::vector<int32_t> m_placedSlots;
    std::vector<SegyExporter::Placement> m_placed;
    int32_t m_traceCodeSlot = -9999;
    int32_t m_samplesPerTrace = 400;
    float m_sampleInterval = 4.0f;
    int32_t m_hCdpX = -1;
    int32_t m_hCdpY = -1;
    int32_t m_hInline = -1;
    int32_t m_hCrossline = -1;
    std::shared_ptr<Map_Cascade_1> m_shotByPoint;
    std::shared_ptr<Map_Cascade_2> m_shotByLinePoint;
    std::shared_ptr<Map_Cascade_3> m_shotByLinePointIndex;
    std::shared_ptr<Map_Cascade_1> m_stationByPoint;
    std::shared_ptr<Map_Cascade_2> m_stationByLinePoint;
    std::shared_ptr<Map_Cascade_3> m_stationByLinePointIndex;
    int64_t m_binsLeftOut = 0;
    // Set once statics were applied from both tables (or their ID maps were
    // made on loading): from then on the tables are only read.
    bool m_tablesPrepared = false;
    bool m_holdMessages = false;
    std::string m_messages;
    // The tables with their look-ups, for later sets of the same model; null
    // when their load said something (a later set loads its own).
    std::shared_ptr<VolumeStackerTables> m_tables;
    // Whether the job may stack this set's bins from their headers as read
    // (`stackBin` gives the same without changing the gather): both tables
    // of their kinds with distinct IDs, and a statics column that is none
    // of the polarity headers `Gather::stack` reads.
    bool m_direct = false;
    // The statics of each row of the shot (station) table, for `m_direct`;
    // empty when the table lacks the column (no statics from that side).
    bool m_shotStatics = false;
    bool m_stationStatics = false;
    std::vector<double> m_shotValues;
    std::vector<double> m_stationValues;

private:
    // The look-ups of the shot and station tables, for `stackBin`.
    void useLookups(const VolumeStackerLookups& shots, const VolumeStackerLookups& stations);
};

// Stacks a CMP-sorted SEG-Y file bin by bin into one SEG-Y stack volume per
// entry of "statics" ("<type>,<model>,<column>"). The file is scanned once
// (bins and folds only: the sets take their geometry from their models);
// the reads count the traces the offset range keeps, the workers compute
// the offsets. Each bin is prepared once for every set that stacks from the
// bin's headers (`m_direct`); a set that does not stacks the bin's own
// gather (alone) or a copy of it (beside other sets). The sets work on a
// pool of threads, a set's batch in parts where threads are to spare. Bins
// go to the sets in batches, stacked while the next batch is read; the sets'
// lines about bins left out follow the batch, in bin order, after the
// progress lines printed meanwhile. The volumes are written side by side.
// An entry naming a model without shot and station tables in the merge
// fails the job before anything is read or made; so do bins that make no
// volume (a line, or a file without inline and crossline numbers, whose
// traces all fall in one bin: the grid spans less than two inlines and two
// crosslines).
// Class name "VolumeStacker".
class VolumeStacker : public Job_Base {
public:
    VolumeStacker();
    ~VolumeStacker() override;
    void run() override;
    std::string title() override { return "Create volume stacks"; }

    static constexpr const char* kClassName = "VolumeStacker";
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();
    static constexpr unsigned kMaxWorkers = 32;

    std::shared_ptr<Program_Merge> m_merge;
};

}  // namespace Tarnwick
