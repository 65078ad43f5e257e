#pragma once

// Rows of a table drawn as point symbols at two of its columns, in one
// colour or coloured row by row through the plot's colour array. The pixel
// position of every row at the last base render is kept, so that a window
// can find the row under the mouse.

#include "qt/Graphics/graphics.h"

#include <QColor>

#include <memory>
#include <string>

namespace Tarnwick {

class Array_Bool_1D;
class Array_I32_1D;
class Table;

class PR_Table : public PRInterface {
public:
    PR_Table();
    explicit PR_Table(std::shared_ptr<const Table> table);
    ~PR_Table() override;

    // Keeps the table, marks the renderable modified, switches the default
    // axis columns to "Easting_Fake"/"Northing_Fake" when the table has both,
    // and sizes the work arrays to the table's rows.
    void setTable(std::shared_ptr<const Table> table);
    // A table is set and holds both axis columns.
    bool columnsValid() const;
    // The drawn row nearest (city-block) to the pixel, the first on equal
    // distances; -9999 when nothing is drawn.
    int32_t nearestRow(int32_t x, int32_t y) const;

    void pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int layer) override;
    void pri_ColorBounds(std::shared_ptr<Bounds> colour, int layer) override;
    void pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                        std::shared_ptr<Painter_ColorArray> colours, int layer) override;
    void pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                           std::shared_ptr<Painter_ColorArray> colours, int layer) override;

    std::string m_xColumn = "Easting";
    std::string m_yColumn = "Northing";
    std::string m_colorColumn = "Elevation";
    bool m_colorByColumn = false;
    // 0 filled square, 1 plus sign, 2 diagonal cross; others draw as 0.
    int32_t m_symbol = 0;
    QColor m_color = QColor(0, 0, 0);
    // Made odd and held within 3..25 at every base render.
    int32_t m_symbolSize = 3;
    bool m_thinOut = true;
    int32_t m_maxPoints = 1000000;
    double m_xScale = 1.0;
    bool m_showMoves = false;

    std::shared_ptr<const Table> m_table;
    std::shared_ptr<Array_I32_1D> m_screenX;
    std::shared_ptr<Array_I32_1D> m_screenY;
    std::shared_ptr<Array_Bool_1D> m_drawn;

private:
    // Rows covered by both the table and the work arrays.
    int64_t rowsCovered() const;
};

}  // namespace Tarnwick
