#pragma once

#include "data/Shared/rootpath.h"
#include "qt/Shared/retriedsave.h"

#include <QSplitter>

#include <memory>
#include <string>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QTimer;

namespace Tarnwick {

class ComboStringList;
class DataStore;
class Gather;
class KeyClickUIH;
class MouseClickUIH;
class MoveoutTrendData;
class MoveoutTrendData_Location;
class Painter_CompositeWidget;
class PR_GatherSpider;
class PR_MoveoutTrendLocations;
class PR_MoveoutTrendSelectedLocation;
class Program_Merge;
class RefractionMapWidget;
class SliderParameter_Double;
class UIH;

// The moveout trend of a merge without seismic gathers: as the seismic
// trend window, but the trend is placed through the first-break picks
// ("Pick_User") of the gather of the station or shot nearest to each
// location, plotted against distance. The merge's trend is edited in place
// and saved after every edit; CSV exchange and the batch pick kill are those
// of the seismic window. GUI thread only.
class MoveoutTrendWidget_Picks : public QSplitter {
    Q_OBJECT
public:
    MoveoutTrendWidget_Picks(const std::shared_ptr<Program_Merge>& merge, QWidget* parent = nullptr);
    ~MoveoutTrendWidget_Picks() override;

    std::shared_ptr<MoveoutTrendData> trend() const;
    std::shared_ptr<MoveoutTrendData_Location> currentLocation() const;
    RootPath optionsPath() const;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Gather> m_inputGather;
    std::shared_ptr<Gather> m_reducedGather;
    std::shared_ptr<DataStore> m_options;
    bool m_constructing = true;
    QTimer* m_timer = nullptr;
    // The option record's saves: a failure is told once, and the next
    // saves try again quietly.
    RetriedSave m_optionSave{QStringLiteral("window options")};

    RefractionMapWidget* m_map = nullptr;
    QLineEdit* m_leLocationSpacing = nullptr;
    QLineEdit* m_lePickSpacing = nullptr;
    QCheckBox* m_chkHalo = nullptr;
    QLineEdit* m_leHalo = nullptr;
    ComboStringList* m_comboMoveout = nullptr;
    SliderParameter_Double* m_slider = nullptr;
    QRadioButton* m_radioTime = nullptr;
    QRadioButton* m_radioVelocity = nullptr;
    QLineEdit* m_leGridSize = nullptr;
    QLineEdit* m_leMapOffset = nullptr;
    Painter_CompositeWidget* m_plot = nullptr;
    Painter_CompositeWidget* m_velocityPlot = nullptr;
    Painter_CompositeWidget* m_delayPlot = nullptr;
    Painter_CompositeWidget* m_interpPlot = nullptr;

    std::shared_ptr<PR_GatherSpider> m_spider;
    std::shared_ptr<PR_MoveoutTrendLocations> m_locations;
    std::shared_ptr<PR_MoveoutTrendSelectedLocation> m_selectedTime;
    std::shared_ptr<PR_MoveoutTrendSelectedLocation> m_selectedVelocity;
    std::shared_ptr<PR_MoveoutTrendSelectedLocation> m_selectedDelay;
    std::shared_ptr<KeyClickUIH> m_mapKeys;
    std::shared_ptr<MouseClickUIH> m_plotClick;
    std::shared_ptr<KeyClickUIH> m_plotKeys;

public Q_SLOTS:
    void handleMapLeftClick(double x, double y);
    void handleMapKeyClick(UIH* sender);
    void handleLeftClick(UIH* sender);
    void handleKeyClick(UIH* sender);
    void applyMoveout();
    void handleSlider(int) { applyMoveout(); }
    void handleLmoWidget(QWidget*) { applyMoveout(); }
    void reloadPlot();
    void handleJustPainted(Painter_CompositeWidget* sender);
    void load_interp();
    void deleteAll();
    void cardovane_csv_import();
    void cardovane_csv_export();
    void killPicks();
    void options_import_from_storage();
    void options_save_to_storage();
    void handleTimer() { options_save_to_storage(); }
    void test_inversion();
    void reloadPlot_Picks();
    void reloadPlot_forward() {}
    void testTomo() {}
    void testLayerTomo() {}

private:
    void saveTrend();
};

}  // namespace Tarnwick
