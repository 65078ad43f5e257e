#pragma once

#include <QWidget>

#include <map>
#include <memory>
#include <string>

class QPainter;

namespace Tarnwick {

class Array_Float_1D;

// Named float arrays of one length drawn as curves in strips stacked top to
// bottom in name order, each with its own scale, its range labelled at the
// left and a red zero line when zero lies inside; a blue line follows the
// mouse. The caller repaints after adding arrays.
class StackedArrayWidget : public QWidget {
    Q_OBJECT
public:
    explicit StackedArrayWidget(QWidget* parent = nullptr);

    // Ignored for a null or empty array, an empty name, or a length other
    // than that of the arrays stored; an array of the same name is replaced.
    void addArray(const std::string& name, const std::shared_ptr<Array_Float_1D>& array);
    // The drawing of `paintEvent` on a device of width x height pixels.
    void paint(QPainter& p, int width, int height);

    std::map<std::string, std::shared_ptr<Array_Float_1D>> m_arrays;
    int m_sampleCount = 0;
    int m_mouseX = 0;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace Tarnwick
