#pragma once

// The import and edit tests of the AANS and VNS panels: one menu slot run
// with its dialog filled and accepted, point and SEG-Y velocity files.

#include "data/Seismic/segydictionary.h"
#include "data/Shared/hdr.h"
#include "tests/data/Seismic/segy_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/setup_saves.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace Tarnwick::Test {

// Runs `slot` with the next dialog filled by `fill` and accepted (with no
// fill given, the dialog is cancelled); later modals are closed. The
// standard output of the run.
inline std::string runDialog(const std::function<void()>& slot, const std::function<void(QWidget*)>& fill,
                             bool accept = true, std::vector<SeenModal>* seen = nullptr)
{
    ModalAnswers answers;
    if (accept) answers.ok(fill);
    else answers.cancel();
    testing::internal::CaptureStdout();
    slot();
    const std::string out = testing::internal::GetCapturedStdout();
    if (seen) *seen = answers.m_seen;
    return out;
}

// Runs `slot`, whose dialog holds the new-model group, with `value` typed
// under `label` and the refused `name` as "New model name": OK must leave the
// dialog open with `value`, having said `said` (alone); then the name becomes
// `fixed` and the dialog is accepted.
inline void runWithRefusedNewModelName(const std::function<void()>& slot, const QString& label,
                                       const QString& value, const QString& name, const std::string& said,
                                       const QString& fixed)
{
    SCOPED_TRACE(name.toStdString());
    ScriptedAskScope scope;
    runDialog(slot, [&](QWidget* d) {
        setLabeledText(d, label, value);
        setLabeledText(d, "New model name", name);
        qobject_cast<WidgetDialog*>(d)->handleAccept();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(labeledControl<QLineEdit>(d, label)->text(), value);
        EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{said});
        setLabeledText(d, "New model name", fixed);
    });
    EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{said});
}

// Runs `slot` with `value` typed under `label`: OK must leave the dialog
// open with `value`, having said why under `label` (alone); then the dialog
// is cancelled. True when it was so.
inline bool refusedOnItsField(const std::function<void()>& slot, const QString& label, const QString& value,
                              const std::string& why = std::string())
{
    // Typed then OK, and typed, Return, then OK.
    for (const bool withReturn : {false, true}) {
        ScriptedAskScope scope;
        bool kept = false;
        ModalAnswers answers;
        answers.then([&](QWidget* d) {
            auto* dialog = qobject_cast<WidgetDialog*>(d);
            setLabeledText(d, label, value);
            if (withReturn) pressReturn(labeledControl<QLineEdit>(d, label));
            dialog->handleAccept();
            kept = dialog->isVisible() && labeledControl<QLineEdit>(d, label)->text() == value;
            dialog->handleCancel();
        });
        testing::internal::CaptureStdout();
        slot();
        testing::internal::GetCapturedStdout();
        if (!kept || scope.ask->said.size() != 1 || scope.ask->said[0].title != label.toStdString()) return false;
        if (!why.empty() && scope.ask->said[0].text != why) {
            ADD_FAILURE() << "said " << scope.ask->said[0].text;
            return false;
        }
    }
    return true;
}

inline std::string writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// One vertical velocity profile of a SEG-Y volume.
struct VolumeTrace {
    int32_t x = 0;
    int32_t y = 0;
    std::vector<float> samples;
};

// Trace-header bytes (0-based) of the volume fixtures: CdpX 180, CdpY 184,
// the spacing in 200.
inline constexpr int32_t kCdpXByte = 180;
inline constexpr int32_t kCdpYByte = 184;
inline constexpr int32_t kSpacingByte = 200;

// A big-endian IEEE SEG-Y file of the traces (all of the first one's sample
// count), each with `spacing` in its header word at kSpacingByte.
inline std::string writeVolume(const std::string& path, const std::vector<VolumeTrace>& traces, int32_t spacing = 0)
{
    const int32_t ns = traces.empty() ? 1 : static_cast<int32_t>(traces[0].samples.size());
    std::vector<SegyWords> words;
    for (const VolumeTrace& t : traces) words.push_back({{kCdpXByte, t.x}, {kCdpYByte, t.y}, {kSpacingByte, spacing}});
    std::vector<uint8_t> bytes = segyBytes(words, ns);
    const size_t bpt = 240 + 4 * size_t(ns);
    for (size_t i = 0; i < traces.size(); ++i)
        for (int32_t k = 0; k < ns; ++k) {
            uint32_t bits;
            std::memcpy(&bits, &traces[i].samples[size_t(k)], 4);
            putBigEndian32(bytes.data() + 3600 + i * bpt + 240 + 4 * size_t(k), bits);
        }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

// The header map of the volumes: CdpX and CdpY when asked, the spacing word
// as (Trace, SampleInterval) when asked.
inline std::string writeVolumeMap(const std::string& path, bool withCdp = true, bool withSpacing = false)
{
    using namespace SegyType;
    SegyDictionary d;
    if (withCdp) {
        d.addEntry(Hdr::Trace, Hdr::CdpX, kCdpXByte, Int32, Float64, 0, 0);
        d.addEntry(Hdr::Trace, Hdr::CdpY, kCdpYByte, Int32, Float64, 0, 0);
    } else {
        d.addEntry(Hdr::Trace, Hdr::CdpX, kCdpXByte, Int32, Float64, 0, 0);
    }
    if (withSpacing) d.addEntry(Hdr::Trace, Hdr::SampleInterval, kSpacingByte, Int32, Float64, 0, 0);
    VELMORA_SETUP(d.writeFile(VelmoraAppData::root_path_of(path)));
    return path;
}

}  // namespace Tarnwick::Test
