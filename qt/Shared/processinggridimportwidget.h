#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>

class QCheckBox;
class QLineEdit;

namespace Tarnwick {

class ColorLabel;
class Grid3D;
class SimpleTableWidget;

// A processing (inline/crossline bin) grid imported from a corner CSV file,
// with its fit points and quality figures. The owner reads `m_grid`, null
// until an import succeeds and again after one fails.
class ProcessingGridImportWidget : public GroupBoxLayoutWidget {
    Q_OBJECT
public:
    explicit ProcessingGridImportWidget(const QString& title);

    // atan2(dY/dIL, dX/dIL) in degrees: the map direction of one inline step.
    static double inlineAngle(const Grid3D& grid);

    std::shared_ptr<Grid3D> m_grid;
    QLineEdit* m_leFile = nullptr;
    ColorLabel* m_status = nullptr;
    ColorLabel* m_cornerError = nullptr;
    ColorLabel* m_inlineAngle = nullptr;
    ColorLabel* m_inlineBin = nullptr;
    ColorLabel* m_crosslineBin = nullptr;
    SimpleTableWidget* m_tableWidget = nullptr;

Q_SIGNALS:
    void valueChanged();

public Q_SLOTS:
    void handle_text_edited(QString text);
    void handleClicked();
    void handle_line();
};

// The options of sparse CMP gathers: offset limits, bin spacing and radius,
// offset buckets and the output trace. Read by the panel's owner.
class SparseGatherWidget : public GridLayoutGroupBox {
    Q_OBJECT
public:
    SparseGatherWidget();

    QCheckBox* m_chkGenerate = nullptr;
    QLineEdit* m_leMinOffset = nullptr;
    QLineEdit* m_leMaxOffset = nullptr;
    QLineEdit* m_leBinSpacing = nullptr;
    QLineEdit* m_leBinRadius = nullptr;
    QLineEdit* m_leBucketSize = nullptr;
    QLineEdit* m_leBucketFold = nullptr;
    QLineEdit* m_leTraceLength = nullptr;
    QLineEdit* m_leSampleInterval = nullptr;
    QLineEdit* m_leFirstSample = nullptr;
};

}  // namespace Tarnwick
