// End to end: a velocity volume written by segyio (Debian's python3-segyio
// under /usr/bin/python3), traces at the model nodes with v = 1500 + 0.5 x
// (E0 - elevation) every 20 from E0, and the same law as a point file, are
// imported into an AANS and a VNS model through their panels; the nodes
// inside the sources take the law within 1 %.
#include "data/AANS/aans_model.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/VNS/tomovns.h"
#include "qt/AANS/aans_analysiswidget.h"
#include "qt/VNS/vnsanalysiswidget.h"
#include "tests/qt/AANS/import_testing.h"
#include "tests/qt/AANS/merge_fixture.h"

#include <QCheckBox>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Elevation of the first sample, where the law gives 1500; the deepest source sample, 600 lower at
// -200, has 1800.
constexpr double kTop = 400.0;
double law(double elevation) { return 1500.0 + 0.5 * (kTop - elevation); }

// Runs a Python script that writes 80 traces (10 in x, 8 in y, 50 apart) of 31 samples. Sample k
// holds 1500 + 10 k, which is law(400 - 20 k): k = 30 gives 1800 at -200. False when Python cannot
// be started, takes over a minute, crashes or exits with an error, as it does when segyio cannot
// be imported.
bool writeSegyioVolume(const std::string& path)
{
    // The script's lines start at column 0 because Python reads leading blanks as block structure.
    static const char* script = R"PY(
import sys, numpy as np, segyio
ns = 31
pos = [(x, y) for y in range(0, 400, 50) for x in range(0, 500, 50)]
spec = segyio.spec()
spec.format = 5
spec.samples = list(range(ns))
spec.tracecount = len(pos)
with segyio.create(sys.argv[1], spec) as f:
    for i, (x, y) in enumerate(pos):
        f.header[i] = {segyio.su.cdpx: x, segyio.su.cdpy: y}
        f.trace[i] = np.array([1500 + 0.5 * 20 * k for k in range(ns)], dtype=np.float32)
    f.bin.update(hns=ns, hdt=20000)
)PY";
    QProcess p;
    p.start("/usr/bin/python3", QStringList{"-c", script, QString::fromStdString(path)});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The law at the node positions, every 20 from the top down to -200.
std::string writeLawPoints(const std::string& path)
{
    // The stream is closed when the function returns, so the file is complete before the caller
    // hands its path to an import.
    std::ofstream out(path);
    for (int y = 0; y < 400; y += 50)
        for (int x = 0; x < 500; x += 50)
            for (int k = 0; k <= 30; ++k) {
                const double z = kTop - 20.0 * k;
                out << x << "," << y << "," << z << "," << law(z) << "\n";
            }
    return path;
}

// Unticks "Create new model", so that the import changes the model the test already holds; the
// errors are measured on that same object afterwards.
void inPlace(QWidget* d)
{
    for (QCheckBox* c : d->findChildren<QCheckBox*>())
        if (c->text() == "Create new model") c->setChecked(false);
}

// The worst relative error of the velocity at the covered nodes at least
// `margin` nodes inside the source lattice (nodes 0 .. 9 x 0 .. 7).
double worstAANS(const std::shared_ptr<AANS_Model>& m, int margin)
{
    const auto s = m->threeD_Get(Hdr::Slowness);
    double worst = 0.0;
    // Margin 1 takes i = 1 .. 8 and j = 1 .. 6, margin 2 takes i = 2 .. 7 and j = 2 .. 5; in depth
    // every node counts.
    for (int i = margin; i < 9 && i <= 9 - margin; ++i)
        for (int j = margin; j <= 7 - margin; ++j)
            for (int k = 0; k < m->m_nodeCountZ; ++k) {
                const double z = m->m_maximumZ - k * m->m_nodeSpacingZ;
                // The grid holds slowness, and 1000 / slowness is the velocity: at z = 200 the law
                // asks for 1600, which is a slowness of 0.625.
                worst = std::max(worst, std::abs(1000.0 / s->value(i, j, k) - law(z)) / law(z));
            }
    return worst;
}

// As worstAANS, but each node's elevation is read from the NodeZ grid instead of being computed
// from a top and a constant spacing.
double worstVNS(const std::shared_ptr<TomoVNS>& m, int margin)
{
    const auto s = m->threeD_Get(Hdr::Slowness);
    const auto nodeZ = m->threeD_Get(Hdr::NodeZ);
    double worst = 0.0;
    for (int i = margin; i < 9 && i <= 9 - margin; ++i)
        for (int j = margin; j <= 7 - margin; ++j)
            for (int k = 0; k < m->m_nodeCountZ; ++k) {
                const double z = nodeZ->value(i, j, k);
                worst = std::max(worst, std::abs(1000.0 / s->value(i, j, k) - law(z)) / law(z));
            }
    return worst;
}

}  // namespace

// Each model takes the volume first and the point file second, through the same panel, and is
// measured after each import.
TEST(VelocityImportsEndToEnd, SegyioVolumeAndPointFileFollowTheLaw)
{
    MergeFixture f;
    const std::string segy = f.m_root + "/law.sgy";
    ASSERT_TRUE(writeSegyioVolume(segy)) << "python3-segyio under /usr/bin/python3";
    const std::string map = writeVolumeMap(f.m_root + "/law.segy_csv");
    const std::string points = writeLawPoints(f.m_root + "/law.csv");
    const auto segyFill = [&](QWidget* d) {
        inPlace(d);
        setLabeledText(d, "Select SEGY file", QString::fromStdString(segy));
        setLabeledText(d, "Select header map", QString::fromStdString(map));
        // The samples carry no elevation of their own, so the dialog is told where the first one
        // lies; another value would shift the whole law up or down.
        setLabeledText(d, "Surface elevation (ft/m)", QString::number(kTop));
    };
    const auto asciiFill = [&](QWidget* d) {
        inPlace(d);
        setLabeledText(d, "Select ASCII file", QString::fromStdString(points));
    };

    {
        auto model = f.m_merge->aans_get("M1", false);
        AANS_AnalysisWidget w(f.m_merge, model);
        runDialog([&] { w.menu_Import_Vel_Segy(); }, segyFill);
        EXPECT_LT(worstAANS(model, 1), 0.01);
        // Wipes out the first import: 1000 / 0.1 is a velocity of 10000, more than four times off
        // a law of 1500 to 1800, so a second import that changes nothing cannot pass on the values
        // left by the first.
        model->threeD_Get(Hdr::Slowness)->fill(0.1f);
        runDialog([&] { w.menu_Import_Vel_ASCII(); }, asciiFill);
        EXPECT_LT(worstAANS(model, 2), 0.01);
    }
    {
        auto model = f.m_merge->vns_get("V1", false);
        VNSAnalysisWidget w(f.m_merge, model);
        runDialog([&] { w.menu_Import_SEGY(); }, segyFill);
        EXPECT_LT(worstVNS(model, 1), 0.01);
        model->threeD_Get(Hdr::Slowness)->fill(0.1f);
        runDialog([&] { w.menu_Import_ASCII(); }, asciiFill);
        EXPECT_LT(worstVNS(model, 2), 0.01);
    }
}
