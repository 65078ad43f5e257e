#pragma once

#include <QSplitter>

#include <memory>
#include <vector>

class QComboBox;
class QLineEdit;

namespace Tarnwick {

class Array_Float_1D;
class Array_Float_2D;
class FFT_2D;
class Gather;
class GatherDisplayWidget;
class Painter_CompositeWidget;
class PR_Wiggles;

// Extrapolates the traces of a gather beyond its ends: the traces, resampled
// at 4 ms into a fixed window and normalised, get P empty traces before and
// after them, which are then filled by a band-limited 2-D Fourier transform
// of the whole grid ("Fourier") or predicted from their nearest traces by a
// local slant-stack scan ("Local radon"). The result is shown as wiggles with
// the added traces shaded. Computes on the GUI thread; writes nothing.
class ExtrapolationTestWidget : public QSplitter {
    Q_OBJECT
public:
    ExtrapolationTestWidget();
    ~ExtrapolationTestWidget() override;

    // The gather to work on (traces with ("Trace", "Trend_Time")); the input
    // is never changed.
    void setGather(const std::shared_ptr<Gather>& gather);
    // The panel whose wiggle settings the result takes (not owned); without
    // one the renderable's own defaults apply.
    void setDisplayWidget(GatherDisplayWidget* display);

    void fourier();
    void local_radon_max();
    void extrapolate_trace();
    void show_result();

    static constexpr float kSampleInterval = 4.0f;

    bool m_building = true;
    std::shared_ptr<Gather> m_gather;
    GatherDisplayWidget* m_display = nullptr;
    QComboBox* m_method = nullptr;
    QLineEdit* m_leFraction1 = nullptr;
    QLineEdit* m_leFraction2 = nullptr;
    QLineEdit* m_leNoiseLimit = nullptr;
    QLineEdit* m_leNoiseWindow = nullptr;
    QLineEdit* m_lePadding = nullptr;
    QLineEdit* m_leMinTime = nullptr;
    QLineEdit* m_leSampleCount = nullptr;
    QLineEdit* m_leCorrTraces = nullptr;
    QLineEdit* m_leCorrWindow = nullptr;
    Painter_CompositeWidget* m_plot = nullptr;
    std::shared_ptr<FFT_2D> m_fft;
    std::vector<std::shared_ptr<Array_Float_1D>> m_traces;
    std::shared_ptr<Array_Float_2D> m_grid;
    float m_minTime = -350.0f;
    int32_t m_sampleCount = 250;
    int32_t m_padding = 5;
    int32_t m_noisy = 0;
    std::vector<std::shared_ptr<Array_Float_1D>> m_references;
    std::shared_ptr<Array_Float_1D> m_target;
    std::shared_ptr<Array_Float_1D> m_dips;
    std::shared_ptr<Array_Float_1D> m_misfits;
    std::shared_ptr<PR_Wiggles> m_wiggles;

public Q_SLOTS:
    void extrapolate();

private:
    // References of target t stepping by `direction`, nearest first, only
    // those inside the padded list.
    void takeReferences(int32_t t, int32_t direction, int32_t count);
};

}  // namespace Tarnwick
