#pragma once

#include "data/Job/job_base.h"
#include "data/Shared/rootpath.h"

#include <QRandomGenerator>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class JobOptions;
class Array_Double_2D;
class Array_Float_1D;
class Buffer;
class ExportBinary_TC;
class Gather;
class SegyDictionary;
class SegyExporter;

// Where the shots and receivers of a synthetic 3-D survey lie on its 25 m
// bins, from the options as the run reads them (odd counts raised by 1,
// width and height in metres): the run walks its shots and receivers, and
// counts them for its estimate, through this one layout.
struct SyntheticLayout {
    SyntheticLayout(double width, double height, int32_t lineSpacing, int32_t activeLines, int32_t activeChannels,
                    int32_t chunks);

    // Shot line k (0 .. shotLines - 1) lies at X bin k * lineSpacing and
    // has a shot at every second Y bin below numBinY; the receivers it
    // reaches lie at every second X bin of `receiverXBins(k)`.
    int32_t lineSpacing, activeLines, activeChannels, chunks;
    int32_t perChunk, shotLines, recLines;
    // The width and height fitted to whole line spacings (m), and their bins.
    double width, height;
    int32_t numBinX, numBinY;

    // The first and last X bin of the receivers shot line k reaches (none
    // when the first lies beyond the last).
    std::pair<int32_t, int32_t> receiverXBins(int32_t shotLine) const;
    // The first and last receiver line a shot at Y bin `shotYBin` reaches;
    // receiver line r lies at Y bin r * lineSpacing.
    std::pair<int32_t, int32_t> receiverLines(int32_t shotYBin) const;

    // What a run writes: every shot, every station of every chunk (each
    // chunk numbers its own) and every shot-receiver pair.
    struct Counts {
        int64_t shots = 0;
        int64_t stations = 0;
        int64_t traces = 0;
    };
    Counts counts() const;
};

// A synthetic 3-D land survey for testing: orthogonal shot and receiver lines
// on a 25 m bin grid, a layered near-surface (or V0 + kZ) model with a
// randomly varying weathering velocity and a synthetic surface, first-arrival
// picks of every shot-receiver pair, and optionally seismic traces. It writes
// per chunk the binary exchange files "shot.dat", "rec.dat" and "pick.dat",
// optionally "<fs>/<leName>_<L>.gli", and optionally P-P and P-SV SEG-Y
// files in "<fs>/<leName>". Every random draw comes from one generator
// seeded with {1}, in a fixed order, so two runs write the same bytes.
//
// Options (defaults and limits in `run`): "fs", "leName", "chkGLI", "segy"
// (0 none, above 0 P-P, 2 also P-SV), "leDigi", "leChunks", "leNoise",
// "leActiveChannelsPerLine", "leActiveLines", "leLineSpacing", "leWidth",
// "leHeight", the weathering, dynamite, polarity, Poisson and surface
// options, "v0kz" with "leV0" and "leK", and the refractors "leV1" .. "leV3",
// "leZ1" .. "leZ3", and where the survey is placed: its coordinates are
// turned "leRotate" degrees counterclockwise about its origin, then moved
// "leShiftX" and "leShiftY" km (its model and travel times are those of
// the unturned survey; the turn and shift are written in the survey's
// "Description.file" and the SEG-Y text headers). A missing folder, a refused name, a non-finite cliff
// easting, a survey that would need more memory than the process can be
// given (memory_refusal, asked before the survey is made) or a file that
// cannot be written end the run with "Result" "Failed"; a run that wrote
// every file records "Success". Every file of every chunk is written under a
// temporary name, and all of them move to their own once the last chunk is
// whole (PendingFiles), so a run that fails or is stopped leaves none of
// them: never one that reads as a smaller survey. Every name is claimed
// before any work: one that cannot take a file (a folder, link, FIFO or
// device there, or another run writing it) fails the run at once, naming
// it, with "nothing written".
// Class name "SyntheticExport".
class SyntheticExport : public Job_Base {
public:
    SyntheticExport();
    ~SyntheticExport() override;
    void run() override;
    std::string title() override { return "Synthetic export"; }

    // ---- the model, for the run and its tests ------------------------------------
    double surface_elevation(double x, double y);
    double v0_at(double x, double y);
    // +1 or -1, drawn once per 2 m cell.
    double polarity(double x, double y);
    // The shot terms at the current shot.
    void compute_shot();
    // The pair of the current shot and receiver.
    void compute();
    // Where the survey point (x, y) is written: turned about the origin by
    // the rotation, then shifted.
    void place(double x, double y, double& easting, double& northing) const;

    static constexpr const char* kClassName = "SyntheticExport";
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();
    static constexpr int32_t kWaveletLength = 3000;
    static constexpr int32_t kWaveletCentre = 1500;
    // The picks wait in memory until there are this many bytes of them.
    static constexpr uint64_t kPicksHeldBytes = 100000000;
    // About the memory of one shot or station point while the survey is
    // made: its table row, look-up entry and memos.
    static constexpr double kPointBytes = 320.0;
    // About the bytes of a GLI trace line, and the most traces one run may
    // make (some minutes of work).
    static constexpr double kGliTraceBytes = 64.0;
    static constexpr double kMaxTraces = 2000000000.0;

    // The number of pairs and of traces synthesised in the last run.
    int64_t m_totalPicks = 0;
    int64_t m_totalTraces = 0;

private:
    using Key = std::pair<int32_t, int32_t>;
    static Key key(double x, double y);
    void make_wavelet(bool scatter, double shotX);
    void add_trace(Gather& gather, const int32_t* slots, double pick, const double* times, bool pp);
    // Appends the picks up to the cursor to `file` (made by the first) and
    // rewinds the buffer.
    [[nodiscard]] bool flush_picks(const std::shared_ptr<Buffer>& picks, const RootPath& file);
    void dictionary_make();

    QRandomGenerator m_random;

    // Options.
    double m_digi = 4.0;
    double m_noise = 0.25;
    int32_t m_chunks = 1;
    int32_t m_activeChannels = 120;
    int32_t m_activeLines = 6;
    int32_t m_lineSpacing = 12;
    double m_width = 5000.0;
    double m_height = 5000.0;
    double m_v0Min = 1000.0;
    double m_v0Max = 1000.0001;
    double m_shotDepth = 0.0;
    double m_dynPercent = 0.0;
    double m_dynDepth = 0.0;
    double m_polarityFlips = 0.0;
    double m_poissonWest = 0.2;
    double m_poissonEast = 0.2;
    int32_t m_surfaceType = 0;
    double m_surfaceElev = 1500.0;
    double m_sineAmp = 50.0;
    double m_sineLength = 1500.0;
    double m_cliffEasting = 0.0;
    bool m_v0kz = false;
    double m_v0 = 1000.0;
    double m_k = 2.0;
    double m_v1 = 1500.0, m_v2 = 2000.0, m_v3 = 2500.0;
    double m_z1 = 1430.0, m_z2 = 1410.0, m_z3 = 1390.0;
    // The placing of the written coordinates: the rotation's cosine and
    // sine, then the shift (m).
    double m_cos = 1.0, m_sin = 0.0;
    double m_shiftX = 0.0, m_shiftY = 0.0;

    // Derived sizes.
    int32_t m_samples = 800;
    int32_t m_numBinX = 0;
    int32_t m_numBinY = 0;
    std::shared_ptr<Array_Double_2D> m_v0Grid;
    std::map<Key, double> m_surfaceMemo;
    std::map<Key, double> m_v0Memo;
    std::map<Key, double> m_polarityMemo;

    // The current shot.
    double m_shotX = 0.0, m_shotY = 0.0, m_shotElevation = 0.0, m_shotV0 = 0.0;
    // Where the current shot and receiver are written (place).
    double m_shotEasting = 0.0, m_shotNorthing = 0.0, m_recEasting = 0.0, m_recNorthing = 0.0;
    double m_dynamite = 0.0, m_uphole = 0.0;
    double m_scatterX[3] = {0.0, 0.0, 0.0}, m_scatterY[3] = {0.0, 0.0, 0.0};
    double m_shotDelay[3] = {0.0, 0.0, 0.0};
    double m_h1 = 0.0, m_h2 = 0.0;
    // The current receiver and pair.
    double m_recX = 0.0, m_recY = 0.0, m_recElevation = 0.0, m_poisson = 0.2;
    double m_offset = 0.0;
    double m_timesP[4] = {0.0, 0.0, 0.0, 0.0};
    double m_timesS[4] = {0.0, 0.0, 0.0, 0.0};
    double m_pickP = 0.0, m_pickS = 0.0;
    int32_t m_shotXBin = 0, m_shotYBin = 0, m_recXBin = 0, m_recYBin = 0;
    int32_t m_ffid = 1;
    int64_t m_computed = 0;

    std::shared_ptr<Array_Float_1D> m_scatterWavelet;
    std::shared_ptr<Array_Float_1D> m_arrivalWavelet;
    double m_noiseReference = 20.0;
    std::vector<float> m_trace;
    std::shared_ptr<SegyDictionary> m_dictionary;
};

}  // namespace Tarnwick
