#pragma once

// The data that the velocity comparison window and all of its panels share:
// the two volumes (the second also converted onto the first's grid and
// vertical axis), shot and station positions, imported vertical profiles and
// the last cursor and click positions. GUI thread only; no lock.

#include "data/Shared/rootpath.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class CompressedVolume;
class Location;
class Table;

class VCW_SharedData : public QObject {
    Q_OBJECT
public:
    VCW_SharedData();
    ~VCW_SharedData() override;

    // A first volume with a valid grid is in place.
    bool is_ready() const;
    // Store a position (map coordinates or line numbers), fill in the other
    // form through the first volume's grid and emit `mouseclick` /
    // `mousemove`; nothing before `is_ready`.
    void setClickXY(double x, double y);
    void setClickLines(int32_t inl, int32_t xl);
    void setMoveXY(double x, double y);
    void setMoveLines(int32_t inl, int32_t xl);
    // Replaces the profiles from a profile file (blocks of a line
    // "name,easting,northing,elevation" and lines "depth,velocity"); emits
    // `pro_changed`, also when the file cannot be read.
    void load_profiles(const RootPath& path);
    // The same from lines already read.
    void load_profile_lines(const std::vector<std::string>& lines);

    std::shared_ptr<CompressedVolume> m_volume1;
    std::shared_ptr<CompressedVolume> m_volume2;
    std::shared_ptr<CompressedVolume> m_volume2_converted;
    std::shared_ptr<Table> m_shots;
    std::shared_ptr<Table> m_stations;
    int32_t m_move_inline = 0;
    int32_t m_move_crossline = 0;
    double m_move_x = 0.0;
    double m_move_y = 0.0;
    int32_t m_click_inline = 0;
    int32_t m_click_crossline = 0;
    double m_click_x = 0.0;
    double m_click_y = 0.0;
    std::vector<std::shared_ptr<Location>> m_profiles;

Q_SIGNALS:
    void changed();
    void pro_changed();
    void mousemove();
    void mouseclick();
};

}  // namespace Tarnwick
