#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <QFont>
#include <QPen>
#include <QRect>
#include <QString>

#include <memory>
#include <vector>

class QFontMetrics;
class QLabel;
class QPushButton;
class QRadioButton;

namespace Tarnwick {

class Array_I64_1D;

// A pick error histogram: per 1 ms bin of absolute error a row with the bin,
// its pick count and the cumulative percentage, and a bar on a log or linear
// scale with count ticks; the total and the mean error with its deviation go
// into the summary label. Nothing is drawn while the largest count is 2 or
// less or the widget is too small for two pixels per row.
class Histogram_Widget : public QWidget {
    Q_OBJECT
public:
    Histogram_Widget();

    // What one paint draws, in widget pixels.
    struct Row {
        QString bin;      // "k-(k+1)"
        QString count;    // grouped digits
        QString percent;  // cumulative, "%0.2f"
        int y = 0;        // text base line
    };
    struct Tick {
        int64_t value = 0;
        int x = 0;
        QString text;  // empty when there is no room for it
    };
    struct Drawing {
        bool drawn = false;
        // The column widths: "Error (ms)" (B), "999,999,999" (W2), and the
        // text height.
        int errorWidth = 0;
        int countWidth = 0;
        int textHeight = 0;
        int left = 0;
        int right = 0;
        int top = 0;
        int bottom = 0;
        double rowHeight = 0.0;
        std::vector<Row> rows;
        std::vector<QRect> bars;
        std::vector<Tick> ticks;
        std::vector<int> rowLines;
        QString summary;
    };
    // The drawing of `counts` on a plot of `size` with text measured by
    // `metrics`; nothing drawn for null counts.
    static Drawing compose(const std::shared_ptr<Array_I64_1D>& counts, bool logScale, QSize size,
                           const QFontMetrics& metrics, double binOrigin, double binWidth);

    std::shared_ptr<Array_I64_1D> m_counts;
    bool m_log = true;
    QPen m_pen;
    QFont m_font;
    QLabel* m_summaryLabel = nullptr;
    // Bin k stands for the error k * width + origin (its middle, ms).
    double m_binOrigin = 0.5;
    double m_binWidth = 1.0;
    // The table geometry of the last paint.
    int m_left = 0;
    int m_right = 0;
    int m_top = 0;
    int m_bottom = 0;

Q_SIGNALS:
    void just_painted();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The summary label's text, set only when it differs.
    void setSummary(const QString& text);
};

// The error-histogram panel of a model window: "Log" or "Linear" bars, and
// the "Reload" and (optionally) "Kill picks" requests, which the window
// answers.
class Histogram_BoxWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    Histogram_BoxWidget(QWidget* parent, bool withKillPicks);

    // The counts shown (null: none); repaints.
    void setHistogram(const std::shared_ptr<Array_I64_1D>& counts);

    QLabel* m_label = nullptr;
    Histogram_Widget* m_plot = nullptr;
    QRadioButton* m_radioLog = nullptr;
    QRadioButton* m_radioLinear = nullptr;
    QPushButton* m_buttonReload = nullptr;
    QPushButton* m_buttonKill = nullptr;

Q_SIGNALS:
    void request_reload();
    void request_kill_picks();

public Q_SLOTS:
    void kill_picks();
    void handle_reload();
    void handle_rad();
};

}  // namespace Tarnwick
