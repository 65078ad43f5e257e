#pragma once

#include <QSplitter>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class QLineEdit;
class QShowEvent;
class QRadioButton;

namespace Tarnwick {

class DataStore;
class FileSelectorWidget_Grid;
class GridExtents;
class GridLayoutGroupBox;
class LineDragUIH;
class PR_GridExtents;
class PR_Table;
class Painter_CompositeWidget;
class Program_Merge;
class Table;
class UIH;

// What the forms of a new AANS or VNS model share: the merge's live shots and
// stations, the model's name, the grid's angle (typed, or set by a line
// dragged on the preview) and horizontal node spacing, the water velocity,
// the linear velocity law, elevations imported from a CSV file, and the
// preview of the horizontal node grid over the live shots and stations with
// its node counts. The checks before a model is made are asked on OK of the
// dialog that shows the form too, so that a refusal keeps the form as typed.
class TomoNewModelForm : public QSplitter {
    Q_OBJECT
public:
    ~TomoNewModelForm() override;

    // The panes side by side at their widths (paneWidth), as high as the
    // highest shown whole.
    QSize sizeHint() const override;

    // The typed name without tabs, line ends, blanks and dashes: the name of
    // the model folder.
    std::string modelName() const;
    // Makes and saves the model; false, making nothing, after saying why
    // under "Cannot create new model".
    [[nodiscard]] virtual bool createNewModel() = 0;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Table> m_liveShots;
    std::shared_ptr<Table> m_liveStations;
    std::shared_ptr<PR_GridExtents> m_extentsLayer;
    std::shared_ptr<GridExtents> m_extents;
    Painter_CompositeWidget* m_plot = nullptr;
    std::shared_ptr<PR_Table> m_shotLayer;
    std::shared_ptr<PR_Table> m_stationLayer;
    std::shared_ptr<LineDragUIH> m_lineDrag;
    bool m_shown = false;

    QLineEdit* m_leName = nullptr;
    QLineEdit* m_leAngle = nullptr;
    QLineEdit* m_leHorizontalSpacing = nullptr;
    QLineEdit* m_leWaterVelocity = nullptr;
    QLineEdit* m_leVelocitySurface = nullptr;
    QLineEdit* m_leVelocityBottom = nullptr;
    QRadioButton* m_radImport = nullptr;
    FileSelectorWidget_Grid* m_csvFile = nullptr;
    QLineEdit* m_leCountI = nullptr;
    QLineEdit* m_leCountC = nullptr;

public Q_SLOTS:
    // The preview and the node counts from the typed options.
    virtual void reloadPlot() = 0;
    // A line dragged on the preview (at least 5 pixels) sets the angle.
    void handleLineDrag(UIH* handler);

protected:
    // A form on `merge`'s AANS models, or with `vns` its VNS models; the
    // live shots and stations taken, the grid extents empty.
    TomoNewModelForm(const std::shared_ptr<Program_Merge>& merge, bool vns);
    // The first show gives every pane but the preview its width and the
    // preview the rest.
    void showEvent(QShowEvent* event) override;
    // A pane's opening width: its whole hint (a table's with room for its
    // scroll bar), the preview's least width (a plot has no hint of its own).
    int paneWidth(int index) const;

    // A read-only field of the form.
    static QLineEdit* outputField(GridLayoutGroupBox* group, const char* label, int row, const QString& text = {});
    // Rows 0 and 1 of "Model options": "New model name" and the grid's angle.
    void addNameRows(GridLayoutGroupBox* options);
    // "Horizontal node spacing" (`spacing`) in `row`.
    void addHorizontalSpacing(GridLayoutGroupBox* options, const QString& spacing, int row);
    // "Water velocity" in `row`: the merge's "WaterVelocity" (1501 without one).
    void addWaterVelocity(GridLayoutGroupBox* options, const std::shared_ptr<DataStore>& description, int row);
    // "Import elevations from CSV" in `row` and the CSV file under it.
    void addCsvRows(GridLayoutGroupBox* surface, int row);
    // The preview plot, added to the form.
    void addPlot();
    // The preview's shot and station layers, and the dragged line that sets
    // the angle.
    void makeLayers();
    // The grid extents over the live shots and stations at the typed angle,
    // `nodeSpacing` apart, with cells of the horizontal node spacing `h`; the
    // inline and crossline node counts shown. The preview reads the typed
    // numbers with previewNumber: it draws with what it can and leaves the
    // fields as typed for OK to refuse or use.
    void updateExtents(double h, double nodeSpacing);
    // The grid extents, the shots (and `withStations` the stations) on the
    // preview, zoomed to them, with the line drag.
    void showPreview(bool withStations);
    // The refusal said under "Cannot create new model"; false.
    bool refuse(const QString& why);
    // The checks before a model is made, each refusal said: the name (in the
    // merge's folder of such models), live shots or stations (and
    // `surfaceKnown`), and a readable CSV elevation file when elevations are
    // imported.
    bool accepted(const std::string& name, bool surfaceKnown);
    // The checks of `accepted` asked on OK of the dialog that shows the form.
    void checkOnAccept(std::function<bool()> surfaceKnown);

private:
    bool m_vns;
};

}  // namespace Tarnwick
