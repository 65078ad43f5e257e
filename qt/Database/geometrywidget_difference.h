#pragma once

#include <QSplitter>

#include <memory>

class QCheckBox;
class QLineEdit;

namespace Tarnwick {

class Model_ColumnWidget;
class Painter_ColorHistogram_BoxWidget;
class Painter_CompositeWidget;
class Program_Merge;

// The "Column difference" tab: at each shot and station position of the
// merge, a column of one model minus a column of another (or the same)
// model, each chosen with its own selector.
class GeometryWidget_Difference : public QSplitter {
    Q_OBJECT
public:
    explicit GeometryWidget_Difference(const std::shared_ptr<Program_Merge>& merge);
    ~GeometryWidget_Difference() override;

    std::shared_ptr<Program_Merge> m_merge;
    Model_ColumnWidget* m_columnA = nullptr;
    Model_ColumnWidget* m_columnB = nullptr;
    QLineEdit* m_leSymbolSize = nullptr;
    QCheckBox* m_chkDecimate = nullptr;
    Painter_CompositeWidget* m_plot = nullptr;
    Painter_ColorHistogram_BoxWidget* m_histogram = nullptr;

public Q_SLOTS:
    // Nothing: the selectors list their own columns.
    void reload_columns();
    void loadPlot();
    void loadPlot3D();
};

}  // namespace Tarnwick
