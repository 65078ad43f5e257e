#pragma once

// The surface-wave main window on a fixture model for the window tests, its
// start-up output swallowed, and quiet calls of its chatty operations.

#include "data/SWI/swi_model.h"
#include "data/Shared/datastore.h"
#include "qt/SWI/swi_mainwindow.h"
#include "tests/qt/SWI/swi_fixture.h"

#include <QApplication>
#include <QSize>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {

// Standard output swallowed while `f` runs.
template <typename F>
void quietly(F&& f)
{
    testing::internal::CaptureStdout();
    f();
    testing::internal::GetCapturedStdout();
}

// The window on a freshly written model.
inline std::unique_ptr<SWI_MainWIndow> open(const std::string& model, const std::string& units = "Meters",
                                            std::string* folder = nullptr)
{
    const std::string path = SwiFixture::write_model(model, units);
    EXPECT_FALSE(path.empty());
    if (folder) *folder = path;
    std::unique_ptr<SWI_MainWIndow> w;
    quietly([&] { w = std::make_unique<SWI_MainWIndow>(SwiFixture::record(model), nullptr); });
    return w;
}

// The window with location `id` selected, prepared and its images computed.
inline std::unique_ptr<SWI_MainWIndow> open_at(const std::string& model, int id = 5,
                                               const std::string& units = "Meters")
{
    auto w = open(model, units);
    quietly([&] { w->select_location(SwiFixture::x_of(id), SwiFixture::y_of(id), false); });
    return w;
}

// The codes the model announces, in the order they are sent: the recorder
// is put ahead of the window's own handler.
struct Announcements {
    explicit Announcements(SWI_MainWIndow& w)
    {
        SWI_Model* model = w.m_model.get();
        QObject::disconnect(model, &SWI_Model::message, &w, &SWI_MainWIndow::handle_message);
        QObject::connect(model, &SWI_Model::message, &w,
                         [this, model] { codes.push_back(model->m_message->value_get_int("Message", -999)); });
        QObject::connect(model, &SWI_Model::message, &w, &SWI_MainWIndow::handle_message);
    }
    std::vector<int> codes;
};

inline void screenshot(QWidget& w, const char* name, QSize size)
{
    const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    w.resize(size);
    w.show();
    QApplication::processEvents();
    w.grab().save(QString(dir) + "/" + name + ".png");
}

}  // namespace Tarnwick::Test
