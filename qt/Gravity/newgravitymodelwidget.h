#pragma once

// The option panel of a new gravity model: the prism lattice is laid over
// the survey boundaries (of the project's merge, or of an imported table)
// with a buffer of nodes on every side; the model bottom lies at least 200
// below the lowest scaled surface value. `createNewModel` builds the model,
// gives it the project's units and loads the acquisition elevation and the
// six measured tensor components from imported tables.

#include "qt/Shared/boxlayoutwidget.h"

#include <cstdint>
#include <memory>

class QLineEdit;

namespace Tarnwick {

class Bounds;
class ColorLabel;
class ComboStringList;
class GravityProject;
class Program_Merge;
class Table;

class NewGravityModelWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    // Boundaries from the merge.
    NewGravityModelWidget(std::shared_ptr<GravityProject> project, std::shared_ptr<Program_Merge> merge,
                          bool showDeepestMultiple);
    // Boundaries from an imported table.
    NewGravityModelWidget(std::shared_ptr<GravityProject> project, bool showDeepestMultiple);
    ~NewGravityModelWidget() override;

    // The lattice a model of these choices gets.
    struct Lattice {
        int32_t buffer = 20;
        int64_t nx = 0;
        int64_t ny = 0;
        double originX = 0.0;
        double originY = 0.0;
    };
    static Lattice lattice(double size, double bufferWidth, const Bounds& eastings, const Bounds& northings);
    // The largest model this panel builds: nx x ny x layers cells.
    static constexpr int64_t kMaxCells = 2147483647;
    // The prism size, layer count and lattice typed, read once the fields'
    // checks passed (the size and the buffer as typed).
    double prismSize() const;
    int32_t layerCount() const;
    Lattice shownLattice() const;

    // Builds, fills and saves the model. A number that does not read or lies
    // outside its range is refused under its field; boundaries of no values
    // (no imported table chosen, a merge without coordinates), a model name
    // that cannot be a folder name, or a lattice of more than kMaxCells
    // cells, are refused with the message "Cannot create model"; nothing is
    // created then. A dialog showing the panel refuses those on OK already,
    // keeping the panel as typed.
    void createNewModel();
    // Whether the name and the lattice typed can be built; a refusal is said
    // to `parent`. Asked on OK after the checks of the numbers passed.
    bool modelAccepted(QWidget* parent) const;

    std::shared_ptr<GravityProject> m_project;
    std::shared_ptr<Program_Merge> m_merge;
    bool m_showDeepestMultiple = false;
    std::shared_ptr<Bounds> m_rangeX;
    std::shared_ptr<Bounds> m_rangeY;
    std::shared_ptr<Table> m_boundaryTable;
    std::shared_ptr<Table> m_surfaceTable;
    std::shared_ptr<Bounds> m_surfaceRange;
    std::shared_ptr<Table> m_elevationTable;
    std::shared_ptr<Bounds> m_elevationRange;

    GridLayoutWidget* m_grid = nullptr;
    QLineEdit* m_leName = nullptr;
    QLineEdit* m_leSize = nullptr;
    QLineEdit* m_leBuffer = nullptr;
    QLineEdit* m_leBottom = nullptr;
    QLineEdit* m_leRatio = nullptr;
    ComboStringList* m_comboLayers = nullptr;
    ComboStringList* m_comboDeepest = nullptr;
    // Txx, Txy, Txz, Tyy, Tyz, Tzz.
    ComboStringList* m_comboComponents[6] = {};
    ComboStringList* m_comboBoundary = nullptr;
    ColorLabel* m_lblEasting = nullptr;
    ColorLabel* m_lblNorthing = nullptr;
    ComboStringList* m_comboSurface = nullptr;
    QLineEdit* m_leSurfaceScalar = nullptr;
    ColorLabel* m_lblSurface = nullptr;
    ComboStringList* m_comboElevation = nullptr;
    ColorLabel* m_lblElevation = nullptr;

public Q_SLOTS:
    void doStuff();
    void handleElevation();
    void handleSurface();
    void handleLayerCount();

private:
    void build();
};

}  // namespace Tarnwick
