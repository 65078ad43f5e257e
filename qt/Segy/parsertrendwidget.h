#pragma once

#include <QSplitter>

#include <cstdint>
#include <memory>

class QCheckBox;
class QLineEdit;

namespace Tarnwick {

class Gather;
class MouseClickUIH;
class MoveoutTrendData;
class Painter_CompositeWidget;
class PR_MoveoutTrendLocations;
class PR_MoveoutTrendSelectedLocation;
class PR_Wiggles;
class Segy;
class SegyDictionary;
class ShotParser;
class SliderParameter_Double;
class Table;
class UIH;

// The moveout trend editor of the geometry parser: a press on the shot map
// selects the nearest trend location within the minimum spacing (or makes a
// new one there, seeded from the others), loads the shot nearest to it and
// shows it corrected by the location's trend against offset and against
// azimuth. Presses on the offset display, or an offset and a velocity, add
// offset/time pairs to the location. Every edit changes the shared trend at
// once, whatever the dialog's answer.
class ParserTrendWidget : public QSplitter {
    Q_OBJECT
public:
    ParserTrendWidget(std::shared_ptr<MoveoutTrendData> trend, std::shared_ptr<Segy> segy,
                      std::shared_ptr<SegyDictionary> headerMap, std::shared_ptr<ShotParser> shotParser,
                      std::shared_ptr<Table> shotTable);
    ~ParserTrendWidget() override;

    // The parsed shot of the row (see loadParsedShot); null, after one line
    // on standard output, for a row the grouping does not hold.
    std::shared_ptr<Gather> loadGather(int64_t row);

    std::shared_ptr<Segy> m_segy;
    std::shared_ptr<SegyDictionary> m_headerMap;
    std::shared_ptr<ShotParser> m_shotParser;
    std::shared_ptr<Table> m_shotTable;
    std::shared_ptr<MoveoutTrendData> m_moveoutTrend;

    std::shared_ptr<Gather> m_offsetGather;
    std::shared_ptr<Gather> m_offsetGatherCorrected;
    std::shared_ptr<Gather> m_azimuthGather;
    std::shared_ptr<Gather> m_azimuthGatherCorrected;
    std::shared_ptr<Gather> m_azimuthGatherDisplay;

    Painter_CompositeWidget* m_basemap = nullptr;
    Painter_CompositeWidget* m_offsetPlot = nullptr;
    Painter_CompositeWidget* m_azimuthPlot = nullptr;
    SliderParameter_Double* m_azimuthSlider = nullptr;
    SliderParameter_Double* m_magnitudeSlider = nullptr;
    QCheckBox* m_applyAzimuth = nullptr;
    QLineEdit* m_locationSpacingEdit = nullptr;
    QLineEdit* m_pickSeparationEdit = nullptr;
    QLineEdit* m_offsetEdit = nullptr;
    QLineEdit* m_velocityEdit = nullptr;
    QLineEdit* m_minOffsetEdit = nullptr;
    QLineEdit* m_maxOffsetEdit = nullptr;

    std::shared_ptr<PR_Wiggles> m_offsetWiggles;
    std::shared_ptr<PR_Wiggles> m_azimuthWiggles;
    std::shared_ptr<PR_MoveoutTrendLocations> m_locations;
    std::shared_ptr<PR_MoveoutTrendSelectedLocation> m_selectedLocation;
    std::shared_ptr<MouseClickUIH> m_mapClick;
    std::shared_ptr<MouseClickUIH> m_trendClick;

public Q_SLOTS:
    void eventEater();
    void applyMoveout();
    void applyFilter();
    void handleSlider(QWidget* sender);
    void reloadTrendPlot();
    void reloadBasemap();
    void handleAddSet();
    void handleMapClick(UIH* handler);
    void handleTrendClick(UIH* handler);
    void handleClearTrend();
};

}  // namespace Tarnwick
