#pragma once

// The uphole survey manager: creates and opens surveys in the data roots,
// fills them from uphole files, shows the locations on a basemap, one
// location's samples in a table and two plots, and survey-wide maps.

#include <QSplitter>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace Tarnwick {

class ComboStringList;
class MouseClickUIH;
class PRInterface;
class Painter_CompositeWidget;
class UIH;
class UpholeSurvey;

// Three columns: the survey and its basemap; the selected location; the
// survey-wide map. Object name "UpholeManagerWidget". GUI thread only.
class UpholeManagerWidget : public QSplitter {
    Q_OBJECT
public:
    explicit UpholeManagerWidget(QWidget* parent = nullptr);
    ~UpholeManagerWidget() override;

    ComboStringList* m_comboVelmoraPath = nullptr;
    ComboStringList* m_comboUphole = nullptr;
    Painter_CompositeWidget* m_basemap = nullptr;
    std::shared_ptr<UpholeSurvey> m_upholeSurvey;
    // Enabled exactly while a survey is open: "Clear", "Import FBR files"
    // and the panel of the two single-file imports.
    QWidget* m_editClear = nullptr;
    QWidget* m_editFBR = nullptr;
    QWidget* m_editImport = nullptr;

    Painter_CompositeWidget* m_mapOptionsPlot = nullptr;
    QComboBox* m_comboMapOption = nullptr;
    QLineEdit* m_leDepth = nullptr;
    QLineEdit* m_leBinSize = nullptr;
    QLineEdit* m_leWidth = nullptr;
    QLineEdit* m_leDecay = nullptr;

    QLabel* m_lblName = nullptr;
    QLabel* m_lblInfo = nullptr;
    QTableWidget* m_table = nullptr;
    Painter_CompositeWidget* m_plotTD = nullptr;
    Painter_CompositeWidget* m_plotVINT = nullptr;
    // "Smoothed velocity curve": its depth range and number of points are
    // used as typed, or refused on their field, and nothing is computed.
    QWidget* m_curveOptions = nullptr;
    QLineEdit* m_leRange = nullptr;
    QLineEdit* m_leCount = nullptr;

    // Clicks on the basemap and on the survey-wide map; a handler reads the
    // world position of its own plot, so each plot has one.
    std::shared_ptr<MouseClickUIH> m_mapClick;
    std::shared_ptr<MouseClickUIH> m_mapClickOptions;
    // While set (building the window, refilling the survey combos),
    // handleMapOptions returns at once.
    bool m_mapOptionsBlocked = false;

public Q_SLOTS:
    void handleMapOptions();
    void handleComputeMethod1();
    void computeMethod1();
    void handleComputeAllMethod1();
    void reloadSelectedChanged();
    void reloadSelectedTable();
    void reloadSelectedPlot_TD();
    void reloadSelectedPlot_VINT();
    void handleMapClick(UIH* sender);
    void clearUpholes();
    void addUpholesV1();
    void addUpholesZang();
    void addUpholesFBR();
    void reloadBasemap();
    void newUpholeSurvey();
    void reloadUpholeList();
    void reloadVelmoraPathList();
    void handleVelmoraPathCombo();
    void handleUpholeCombo();

private:
    // The plot emptied of its renderables and overlays (its own put back),
    // with an axis-lines overlay and the location's renderable.
    void reloadLocationPlot(Painter_CompositeWidget* plot, const std::shared_ptr<PRInterface>& renderable,
                            const QString& horizontal);
    // "Cannot import" when a reader refused its file.
    void importResult(bool ok, const QString& file);
};

}  // namespace Tarnwick
