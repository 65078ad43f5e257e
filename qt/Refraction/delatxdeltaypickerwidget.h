#pragma once

#include "qt/Refraction/binpickerframe.h"

#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace Tarnwick {

class DeltaX_DeltaY_Sort_Map;
class Line;
class MouseClickUIH;
class MouseMoveUIH;
class Painter_CompositeWidget;
class PR_DeltaX_DeltaY_Sort_Map;
class PR_Points;
class Program_Merge;

// The bin picking window of one DX/DY sort ("binning") of a merge: a bin
// holds the traces whose offset vector (station X - shot X, station Y - shot
// Y) falls into one square cell of the sort's bin size. The fold plot shows
// the traces per cell; a click or a bin-step key loads a cell. With "Use
// guide line" only the traces whose midpoints lie within the radius of the
// guide line (drawn on the map, moved with the arrow keys) take part, in
// their order along it. Starts the sort job ("DxDySort") and the batch
// picker ("DxDyFlow"). Its options are named "DXDY" followed by the number.
class DelatXDeltaYPickerWidget : public BinPickerFrame {
    Q_OBJECT
public:
    // `mode` is kept and not used.
    DelatXDeltaYPickerWidget(const std::shared_ptr<Program_Merge>& merge, int number, int mode);
    ~DelatXDeltaYPickerWidget() override;

    // Loads the cell holding (dx, dy); nothing without a sort map.
    void loadBin(double dx, double dy);

    int m_mode = 1;
    std::shared_ptr<DeltaX_DeltaY_Sort_Map> m_sortMap;
    double m_dx = 0.0;
    double m_dy = 0.0;
    bool m_binLoaded = false;
    // Always present: from construction a west-to-east line through the
    // middle of the survey.
    std::shared_ptr<Line> m_guideLine;
    QLabel* m_foldLabel = nullptr;
    Painter_CompositeWidget* m_foldPlot = nullptr;
    std::shared_ptr<MouseClickUIH> m_foldClick;
    std::shared_ptr<MouseMoveUIH> m_foldMove;
    std::shared_ptr<PR_DeltaX_DeltaY_Sort_Map> m_foldRenderable;
    std::shared_ptr<PR_Points> m_binMarker;
    QCheckBox* m_chkUseGuideLine = nullptr;
    QLineEdit* m_leGuideLineRadius = nullptr;
    QLineEdit* m_le_batch_num_threads = nullptr;

public Q_SLOTS:
    void handleComboBinning() override;
    void handleMouseClickFold(UIH* handler);
    void handleMouseMoveFold(UIH* handler);
    void handleMapDefineLine() override;
    void test_batch_picker();
    void show_suggestions() override;

protected:
    void buildBinningPanel(BoxLayoutWidget* panel) override;
    void buildCentreRowExtras(BoxLayoutWidget* row) override;
    void buildQCTabExtras(BoxLayoutWidget* tab) override;
    std::vector<std::string> binningNames() override;
    void reloadBin() override;
    std::shared_ptr<Gather> selectTraces() override;
    void arrangeDisplay() override;
    void addMapOverlays() override;
    bool handleKindKey(const QString& action, int key) override;
    std::shared_ptr<Line> guideLine() const override { return m_guideLine; }
    QString binningDialogTitle() const override { return QStringLiteral("Create new binning"); }
    SortJob sortJob() const override;
    void sortStartedMessage() override;

private:
    bool guideLineActive() const;
    void setInitialGuideLine();
};

}  // namespace Tarnwick
