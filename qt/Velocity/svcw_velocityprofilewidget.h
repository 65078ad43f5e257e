#pragma once

#include <QSplitter>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class QCheckBox;
class QLineEdit;

namespace Tarnwick {

class ComboStringList;
class Grid3D;
class KeyClickUIH;
class MouseClickUIH;
class MouseMoveUIH;
class Painter_CompositeWidget;
class Partial3D_Float;
class PR_Grid3D;
class SVCW_SharedData;
class UIH;

// The volume viewer tab of the velocity picker: the picks of the current
// version of one kind interpolated into a volume on the project grid (kept
// per kind until "Reload all interpolated volumes" or a change of timing),
// shown as a map at one time and as an inline and a crossline section.
// Clicks (or, with the tracking boxes, moves) in one view move the others.
// GUI thread only.
class SVCW_VelocityProfileWidget : public QSplitter {
    Q_OBJECT
public:
    explicit SVCW_VelocityProfileWidget(std::shared_ptr<SVCW_SharedData> project);
    ~SVCW_VelocityProfileWidget() override;

    // Writes both numbers into "Inline" and "Crossline" without reloading.
    void set_inline_crossline(int32_t inlineNumber, int32_t crosslineNumber);
    // The interpolated volume of the current attribute (made on first use);
    // null when the current version has no pick of that kind. A sample
    // interval of 0 or less, or an empty time range, is refused: the kept
    // timing stays and is written back into the fields. A shorter interval
    // than the time range over max_samples() is raised to that.
    std::shared_ptr<Partial3D_Float> volume();
    // The most samples a volume may have: its sample grids (one of the
    // project grid's size per sample, all held at once) keep within the
    // interpolators' cell cap, and at most kMaxSamples (10 s at 4 ms).
    int32_t max_samples() const;
    static constexpr int64_t kMaxSamples = 2500;

    std::shared_ptr<SVCW_SharedData> m_project;
    float m_start = 0.0f;
    float m_interval = 4.0f;
    int32_t m_count = 1;
    std::map<std::string, std::shared_ptr<Partial3D_Float>> m_volumes;
    std::shared_ptr<Grid3D> m_mapGrid;
    std::shared_ptr<PR_Grid3D> m_map;
    Painter_CompositeWidget* m_plotMap = nullptr;
    Painter_CompositeWidget* m_plotInline = nullptr;
    Painter_CompositeWidget* m_plotCrossline = nullptr;
    QLineEdit* m_leInline = nullptr;
    QLineEdit* m_leCrossline = nullptr;
    QLineEdit* m_leTime = nullptr;
    QLineEdit* m_leStart = nullptr;
    QLineEdit* m_leInterval = nullptr;
    QLineEdit* m_leEnd = nullptr;
    ComboStringList* m_cbAttribute = nullptr;
    QCheckBox* m_chkTrackTime = nullptr;
    QCheckBox* m_chkTrackLines = nullptr;
    std::shared_ptr<MouseClickUIH> m_inlineClick, m_crosslineClick, m_mapClick;
    std::shared_ptr<MouseMoveUIH> m_inlineMove, m_crosslineMove, m_mapMove;
    std::shared_ptr<KeyClickUIH> m_inlineKey, m_crosslineKey, m_mapKey;
    bool m_busy = true;

public Q_SLOTS:
    void load_map();
    void load_inline();
    void load_crossline();
    void reload_data();
    void reload_combo();
    void load_plots();
    void handleInlineLeftClick(UIH* sender);
    void handleInlineMouseMove(UIH* sender);
    void handleCrosslineLeftClick(UIH* sender);
    void handleCrosslineMouseMove(UIH* sender);
    void handleMapLeftClick(UIH* sender);
    void handleMapMouseMove(UIH* sender);
    void handleInlineKeyClick(UIH* sender);
    void handleCrosslineKeyClick(UIH* sender);
    void handleMapKeyClick(UIH* sender);

private:
    bool usable() const;
    void unzoom_all();
    // A section along one line: inline (true) or crossline.
    void load_section(bool alongInline);
    void section_event(bool alongInline, double x, double y, bool moved);
    void map_event(double x, double y);
};

}  // namespace Tarnwick
