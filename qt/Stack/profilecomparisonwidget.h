#pragma once

#include <QSplitter>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class QLineEdit;
class QRadioButton;

namespace Tarnwick {

class Array_Bool_1D;
class Array_Bool_2D;
class Array_Double_1D;
class Array_Float_1D;
class Array_Float_2D;
class ComboStringList;
class Line;
class LineDragUIH;
class LineSegmentWidget;
class Model_Base;
class MouseClickUIH;
class MouseMoveUIH;
class Painter_HorizontalWidgets;
class PR_LineCollection;
class Program_Merge;
class RefractionMapWidget;
class UIH;

// Two of the merge's open refraction models compared along one profile line:
// their velocity sections (by depth below the ground or by elevation), the
// first minus the second, and the vertical travel times from the top of the
// grid down to a picked depth or elevation. The line comes as in the
// horizontal profile window. GUI thread only.
class ProfileComparisonWidget : public QSplitter {
    Q_OBJECT
public:
    explicit ProfileComparisonWidget(const std::shared_ptr<Program_Merge>& merge);
    ~ProfileComparisonWidget() override;

    // The sampled section of one model (or of the difference).
    struct Section {
        std::shared_ptr<Model_Base> model;
        std::shared_ptr<Array_Float_2D> values;
        std::shared_ptr<Array_Float_1D> surface;
        std::shared_ptr<Array_Double_1D> elevation;
        std::shared_ptr<Array_Bool_1D> columns;
        std::shared_ptr<Array_Bool_2D> cells;
        void reset(int32_t nx, int32_t nz);
    };

    // The vertical times (ms) of every column i that both sections hold:
    // the sum over levels 0..jmax of dz * 1000 / value, in the elevation form
    // only over cells that both hold. Appends i, t1 and t2 per column.
    static void column_times(const Section& a, const Section& b, int32_t nx, int32_t jmax, double dz,
                             bool elevationForm, std::vector<int32_t>& columns, std::vector<double>& t1,
                             std::vector<double>& t2);

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Line> m_line;
    RefractionMapWidget* m_mapWidget = nullptr;
    std::shared_ptr<PR_LineCollection> m_lineCollection;
    std::shared_ptr<LineDragUIH> m_lineUIH;
    LineSegmentWidget* m_lineSegmentWidget = nullptr;
    Painter_HorizontalWidgets* m_plots = nullptr;
    std::shared_ptr<MouseMoveUIH> m_mouseMoveUIH;
    std::shared_ptr<MouseClickUIH> m_mouseClickUIH;
    QRadioButton* m_radioDepth = nullptr;
    QRadioButton* m_radioElevation = nullptr;
    QLineEdit* m_editPointsX = nullptr;
    QLineEdit* m_editPointsZ = nullptr;
    QLineEdit* m_editMaxDepth = nullptr;
    QLineEdit* m_editMaxElevation = nullptr;
    QLineEdit* m_editMinElevation = nullptr;
    ComboStringList* m_comboModel1 = nullptr;
    ComboStringList* m_comboModel2 = nullptr;
    std::vector<std::pair<std::string, std::string>> m_modelList;
    std::vector<std::string> m_modelNames;
    QRadioButton* m_radioClick = nullptr;
    QRadioButton* m_radioMove = nullptr;
    QRadioButton* m_radioTotal = nullptr;
    QRadioButton* m_radioDifference = nullptr;
    int32_t m_nx = 300;
    int32_t m_nz = 150;
    double m_maxDepth = 2000.0;
    double m_maxElevation = 3100.0;
    double m_minElevation = 500.0;
    double m_dz = 1.0;
    double m_dx = 1.0;
    double m_pickedDepth = 0.0;
    double m_pickedElevation = 0.0;
    Section m_model1;
    Section m_model2;
    Section m_difference;

public Q_SLOTS:
    void reload_model_list();
    void travel_time();
    void handle_combo() { reload(); }
    void handle_check() {}
    void reload();
    void handleLineUIH(UIH* sender);
    void handleMoveUIH(UIH* sender);
    void handleClickUIH(UIH* sender);
    void ipc_line(double x1, double y1, double x2, double y2);

private:
    QWidget* createPanel();
    bool elevationForm() const;
    void applyEnabledStates();
    void fill(Section& section, int index);
    void drawSection(int row, const Section& section, const QString& title, bool symmetric);
};

}  // namespace Tarnwick
