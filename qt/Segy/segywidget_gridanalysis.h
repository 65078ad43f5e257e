#pragma once

#include <QSplitter>

#include <memory>
#include <string>

class QLabel;

namespace Tarnwick {

class FileSelectorWidget_Grid;
class Grid3D;
class Painter_CompositeWidget;
class Segy;
class SegyDictionary;

// The "Grid extract" tab of the SEG-Y map editor: the inline/crossline
// processing grid of the open file and three tools that use a saved grid: a
// SEG-Y copy and a copy of binary geometry files keeping what lies on or next
// to live cells, and the grid of an ES360 bin listing. No grid outlives a
// tool. Only "Extract grid..." uses the window's shared file and header map.
class SegyWidget_GridAnalysis : public QSplitter {
    Q_OBJECT
public:
    SegyWidget_GridAnalysis(std::shared_ptr<Segy> segy, std::shared_ptr<SegyDictionary> dictionary);
    ~SegyWidget_GridAnalysis() override;

    // The four corners (first/first, first/last, last/first, last/last
    // inline/crossline) into the corner table, X and Y with "%0.2f".
    void displayGrid(const std::shared_ptr<Grid3D>& grid);

    std::shared_ptr<Segy> m_segy;
    std::shared_ptr<SegyDictionary> m_dictionary;
    // Inline, crossline, X and Y labels of the four corners.
    QLabel* m_corners[4][4] = {};
    FileSelectorWidget_Grid* m_inputSegy = nullptr;
    FileSelectorWidget_Grid* m_inputDictionary = nullptr;
    FileSelectorWidget_Grid* m_outputSegy = nullptr;
    FileSelectorWidget_Grid* m_segyGridFile = nullptr;
    FileSelectorWidget_Grid* m_inputPath = nullptr;
    FileSelectorWidget_Grid* m_binaryGridFile = nullptr;
    FileSelectorWidget_Grid* m_outputPath = nullptr;
    Painter_CompositeWidget* m_plot = nullptr;

    // The filters' coverage test: radius 1, fold of at least 1.
    static constexpr int32_t kCoverRadius = 1;
    static constexpr int64_t kBlockTraces = 50000;

public Q_SLOTS:
    // "Extract grid...": the grid of the open file's post-stack headers.
    void scanHeaders();
    // "Create segy": the input's file headers and, byte for byte, the traces
    // whose shot and station positions both lie on or next to live cells.
    void createFilteredSegy();
    // "Create filtered picks": "rec.dat" and "shot.dat" keeping the covered
    // stations and shots; "pick.dat" copied unchanged.
    void createFilteredBinary();
    // "ES360 grid scan (test)": the grid of a bin listing and its corner CSV.
    void scan_es360_grid();

private:
    // The saved grid record of the file, or null after a box titled `tool`.
    std::shared_ptr<Grid3D> loadGrid(const QString& tool, const QString& path);
};

}  // namespace Tarnwick
