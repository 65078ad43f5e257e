#pragma once

#include <QPushButton>
#include <QString>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class QMenu;

namespace Tarnwick {

class Model_Base;
class Program_Merge;

// The "Model Database" menu button of the model analysis panels, over one
// model of the merge. A non-zero `m_mode` (the delay-time window) adds the
// two geometry moves to the menu. `modelModified` follows a change of a model
// table, `waterVelModified` a change of the water velocity.
class ModelDatabaseButton : public QPushButton {
    Q_OBJECT
public:
    ModelDatabaseButton(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Model_Base>& model,
                        int mode);
    ~ModelDatabaseButton() override;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Model_Base> m_model;
    int m_mode = 0;
    // The column the CSV import panels last wrote; fills their "Name of
    // column to modify" when they open.
    QString m_columnName = QStringLiteral("EDITTHIS");
    QMenu* m_menu = nullptr;

    // The columns the table editor recorded ("Shot" or "Station", name),
    // carried from the model's tables into the merge's (a column the model
    // shares with the merge is saved in the merge's folder); a name that
    // cannot be a column file is left out with one report. True when a merge
    // table changed.
    bool mergeEditedColumns(const std::vector<std::pair<std::string, std::string>>& recorded);

public Q_SLOTS:
    // Moves the shots and stations to their predicted positions, or back to
    // their initial ones (delay-time window only).
    void geom_move_predicted();
    void geom_move_original();
    // The model table editor over copies of the model's shot and station
    // tables; accepted edits go back to the model (and the merge).
    void openSQLEditor();
    // "Import ASCII data" over the merge and the model.
    void asciiImport();
    // Edits the model's water velocity.
    void setWaterVelocity();
    // The merge's Easting, Northing, Elevation and Polarity into the model's
    // tables by ID (no menu entry).
    void project_importGeomFromProject();
    // Shot and station information from the sibling product's CSV files.
    void importCardovaneCSV();
    // The coordinate and PointNumber CSV import panels on the shot or
    // station table of the model.
    void importShotUsingCoordsCSV();
    void importStationUsingCoordsCSV();
    void importShot2DPointNumberCSV();
    void importStation2DPointNumberCSV();
    // "Import: Residual statics from solution directory": the statics of a
    // residual statics solution folder ("final_shot.csv",
    // "final_station.csv") into the model's shot and station tables by
    // nearest position, under names carrying a suffix the user chooses.
    void import_residual_statics();
    // Offered in the menu; they change nothing.
    void importProjectCoords();
    void importModelCoords();
    void diffModelCoords();
    // Column tools of the model's shot and station tables.
    void columnAddition();
    void interpolateBad();
    void computeOutlier();
    void computeSmoothAndHighFrequency();
    // Edits of a column inside or outside the merge polygon.
    void polygon_InterpolateInside();
    void polygon_InterpolateOutside();
    void polygon_SetConstantInside();
    void polygon_SetConstantOutside();
    void polygon_SmoothInside();
    void polygon_SmoothOutside();

Q_SIGNALS:
    void modelModified();
    void waterVelModified();

private:
    // The shared polygon edits of one column of both model tables, with the
    // dialog title. `outside` 1 sets the rows outside the merge polygon, 0
    // those inside; `inside` 1 edits the rows inside, 0 those outside.
    void polygonSetConstant(int outside, const QString& title);
    void polygonInterpolate(int inside, const QString& title);
    void polygonSmooth(int inside, const QString& title);
};

}  // namespace Tarnwick
