#include "qt/MergeManager/tabbedwindow.h"

#include "data/AANS/aans_model.h"
#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/VNS/tomovns.h"
#include "qt/AANS/aans_modelwidget.h"
#include "qt/DelayTime/delaytimewidget.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/delatxdeltaypickerwidget.h"
#include "qt/Refraction/modelgriddisplay.h"
#include "qt/Refraction/moveouttrend_azimuth_widget.h"
#include "qt/Refraction/moveouttrendwidget.h"
#include "qt/Refraction/moveouttrendwidget_picks.h"
#include "qt/Refraction/offsetpickerwidget.h"
#include "qt/Refraction/picktimevsoffsetwidget.h"
#include "qt/Refraction/picktimevsoffsetwidget_gridded.h"
#include "qt/Refraction/refractionseismicwidget.h"
#include "qt/Segy/seg_positiondata_widget.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Stack/horizontalprofilewidget.h"
#include "qt/Stack/profilecomparisonwidget.h"
#include "qt/Stack/profilemanagerwidget.h"
#include "qt/Stack/verticalprofilewidget_v2.h"
#include "qt/VNS/vnsmapwidget.h"
#include "qt/Velocity/velocitypickerwidget.h"
#include "qt/Shared/tools_qt.h"

#include <QApplication>
#include <QEnterEvent>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <functional>
#include <iostream>
#include <set>

// The displays of the merge manager window: where each goes (a tab or a
// stand-alone window), how it is labelled and numbered, and which one is
// shown again instead of a new one.

namespace Tarnwick {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The other top-level main windows of the process, hidden ones included.
std::vector<QMainWindow*> otherMainWindows(const QWidget* self)
{
    std::vector<QMainWindow*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<QMainWindow*>(w); main && main != self) windows.push_back(main);
    return windows;
}

// The smallest whole number from 1 up that is not in use.
int smallestFree(const std::set<int>& used)
{
    int n = 1;
    while (used.count(n)) ++n;
    return n;
}

// The name of the model a display of class W shows.
template <class W>
std::string shownModel(W* display)
{
    auto model = display->model();
    return model ? model->modelName() : display->modelName();
}

}  // namespace

// ---- the stand-alone window ----------------------------------------------------------------

TabbedWindow::TopWindow::TopWindow() : QMainWindow(nullptr) {}

void TabbedWindow::TopWindow::enterEvent(QEnterEvent* event)
{
    setFocus();
    activateWindow();
    QMainWindow::enterEvent(event);
}

// ---- placement -------------------------------------------------------------------------------

bool TabbedWindow::select_tab(const QString& label)
{
    for (QTabWidget* tabs : m_tabWidgets) {
        if (!tabs) continue;
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) != label) continue;
            tabs->setCurrentIndex(i);
            relayout_plots(tabs->widget(i));
            return true;
        }
    }
    return false;
}

int TabbedWindow::ask_placement()
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    QRadioButton* inTab = panel->addRadioButton(QStringLiteral("Open display in tab"));
    QRadioButton* alone = panel->addRadioButton(QStringLiteral("Open display in stand alone window"));
    inTab->setChecked(true);
    panel->addStretch(10);
    // A title of its own, not only the program's name.
    WidgetDialog dialog(this, QStringLiteral("Open display"), panel);
    dialog.exec();
    if (!dialog.m_accepted) return 0;
    return alone->isChecked() ? 2 : 1;
}

void TabbedWindow::add_display_tab(QWidget* display, const QIcon& icon, const QString& label)
{
    QTabWidget* target = m_tabMain;
    if (m_tabRight) {
        QMessageBox box(QMessageBox::NoIcon, QString(), tr("New window placement"), QMessageBox::NoButton, this);
        QPushButton* left = box.addButton(tr("Left tabs"), QMessageBox::AcceptRole);
        box.addButton(tr("Right tabs"), QMessageBox::RejectRole);
        AskUser::run(box);
        if (box.clickedButton() != left) target = m_tabRight;
    }
    const int index = target->addTab(display, icon, label);
    target->setCurrentIndex(index);
}

void TabbedWindow::open_stand_alone(QWidget* display, const QString& windowTitle, const QString& label, int number)
{
    const QByteArray title = windowTitle.toUtf8();
    const QByteArray name = label.toUtf8();
    const QString full = number >= 0
                             ? QString::asprintf("%s  ==============  %s #%d", title.constData(), name.constData(), number)
                             : QString::asprintf("%s  ==============  %s", title.constData(), name.constData());
    auto* top = new TopWindow();
    top->setStyleSheet(QStringLiteral("QSplitter::handle{background: teal;}"));
    display->setMinimumHeight(600);
    display->setMinimumWidth(600);
    top->setCentralWidget(display);
    top->setWindowTitle(full);
    Tools_Qt::showOver(top, this);
}

void TabbedWindow::remove_tabs_titled(const QString& title)
{
    const auto sweep = [&](QTabWidget* tabs, int first) {
        if (!tabs) return;
        for (int i = tabs->count() - 1; i >= first; --i) {
            if (tabs->tabText(i) != title) continue;
            QWidget* page = tabs->widget(i);
            tabs->removeTab(i);
            if (page) page->deleteLater();
        }
    };
    sweep(m_tabMain, 1);
    sweep(m_tabRight, 0);
}

// ---- model displays -----------------------------------------------------------------------

namespace {

// The steps shared by the three model builders. A model that cannot be
// opened (`opening` says why: no such model, a damaged stored part) is told
// in a box with the reason before the placement is asked, and a display
// that still finds its model refused (`refusal`) is not shown: no tab or
// window is left for it.
template <class W>
bool modelDisplay(TabbedWindow& window, const std::shared_ptr<DataStore>& record, const char* key,
                  const char* tabPrefix, const char* windowPrefix, const char* trace, const char* icon,
                  const std::function<std::string(const std::string&)>& opening,
                  const std::function<W*(const std::string&)>& build)
{
    const auto refused = [&window](const std::string& why) {
        AskUser::instance().critical(&window, QStringLiteral("Cannot open model"), qs(why));
        return false;
    };
    const std::string name = record ? record->value_get(key, ) : std::string();
    const QString tabLabel = QString::fromLatin1(tabPrefix) + qs(name);
    if (window.select_tab(tabLabel)) return true;
    for (QMainWindow* w : otherMainWindows(&window)) {
        auto* display = dynamic_cast<W*>(w->centralWidget());
        if (!display) continue;
        const std::string shown = shownModel(display);
        std::cout << trace << " model " << name << " cw->model() " << shown << std::endl;
        if (shown != name) continue;
        w->show();
        w->activateWindow();
        return true;
    }
    if (const std::string why = opening(name); !why.empty()) return refused(why);
    const int placement = window.ask_placement();
    if (placement == 0) return false;
    W* display = build(name);
    if (!display->refusal().empty()) {
        const std::string why = display->refusal();
        delete display;
        return refused(why);
    }
    if (placement == 2)
        window.open_stand_alone(display, window.windowTitle(), QString::fromLatin1(windowPrefix) + qs(name), -9999);
    else
        window.add_display_tab(display, QIcon(QString::fromLatin1(icon)), tabLabel);
    return true;
}

}  // namespace

bool TabbedWindow::add_delaytime(std::shared_ptr<DataStore> record)
{
    return modelDisplay<DelayTimeWidget>(
        *this, record, "ModelName_DelayTime", "DelayTime - ", "Delay time - ",
        "TabbedWindow::add_delaytime, QMainWindow, w!=this ", ":Images/24x24_blkwht_semblance_horizon.png",
        [this](const std::string& name) {
            std::string why;
            m_merge->delayTime_open(name, false, why);
            return why;
        },
        [this](const std::string& name) {
            auto* display = new DelayTimeWidget(m_merge, name);
            connect(display, SIGNAL(cloned()), this, SLOT(reload_menus()));
            connect(display, SIGNAL(new_model_created(std::string)), this, SLOT(add_delaytime(std::string)));
            return display;
        });
}

bool TabbedWindow::add_delaytime(std::string modelName)
{
    auto record = std::make_shared<DataStore>();
    record->value_set("ModelName_DelayTime", modelName);
    return add_delaytime(record);
}

bool TabbedWindow::add_aans(std::shared_ptr<DataStore> record)
{
    return modelDisplay<AANS_ModelWidget>(*this, record, "ModelName_AANS", "AANS - ", "AANS - ",
                                          "TabbedWindow::add_aans, QMainWindow, w!=this ",
                                          ":Images/24x24_blkwht_volume.png",
                                          [this](const std::string& name) {
                                              std::string why;
                                              m_merge->aans_open(name, false, why);
                                              return why;
                                          },
                                          [this](const std::string& name) { return new AANS_ModelWidget(m_merge, name); });
}

bool TabbedWindow::add_vns(std::shared_ptr<DataStore> record)
{
    return modelDisplay<VNSMapWidget>(*this, record, "ModelName_VNS", "VNS - ", "VNS - ",
                                      "TabbedWindow::add_vns, QMainWindow, w!=this ",
                                      ":Images/24x24_blkwht_volume.png",
                                      [this](const std::string& name) {
                                          std::string why;
                                          m_merge->vns_open(name, false, why);
                                          return why;
                                      },
                                      [this](const std::string& name) { return new VNSMapWidget(m_merge, name); });
}

bool TabbedWindow::add_profile(std::shared_ptr<DataStore> record)
{
    const std::string name = record ? record->value_get("ProfileCollectionName", ) : std::string();
    const QString label = QStringLiteral("Stacks - ") + qs(name);
    if (select_tab(label)) return true;
    std::cout << "TabbedWindow::add_profile" << std::endl;
    add_display_tab(new ProfileManagerWidget(m_merge, name), QIcon(QStringLiteral(":Images/24x24_blkwht_stack.png")),
                    label);
    return true;
}

bool TabbedWindow::add_velocity(std::shared_ptr<DataStore> record)
{
    const std::string name = record ? record->value_get("VelocityVersionName", ) : std::string();
    const QString label = QStringLiteral("Velocity - ") + qs(name);
    if (select_tab(label)) return true;
    add_display_tab(new VelocityPickerWidget(m_merge, name, 3),
                    QIcon(QStringLiteral(":Images/24x24_blkwht_semblance.png")), label);
    return true;
}

// ---- numbered pickers ---------------------------------------------------------------------

namespace {

struct PickerKind {
    // The number of the widget when it is a picker of this kind, else -1.
    std::function<int(QWidget*)> numberOf;
    std::function<QWidget*(int)> build;
    std::function<Painter_CompositeWidget*(QWidget*)> plotOf;
    const char* tabLabel;
    const char* windowLabel;
    const char* icon;
};

template <class W>
int numberIf(QWidget* widget)
{
    auto* picker = dynamic_cast<W*>(widget);
    return picker ? picker->number() : -1;
}

int seismicNumberIf(QWidget* widget, const char* order)
{
    auto* picker = dynamic_cast<RefractionSeismicWidget*>(widget);
    return picker && picker->gatherOrder() == order ? picker->number() : -1;
}

}  // namespace

static bool addPicker(TabbedWindow& window, const PickerKind& kind, const char* stationTrace)
{
    const int placement = window.ask_placement();
    if (placement == 0) return false;
    std::set<int> used;
    for (QTabWidget* tabs : window.m_tabWidgets) {
        if (!tabs) continue;
        for (int i = 0; i < tabs->count(); ++i)
            if (const int n = kind.numberOf(tabs->widget(i)); n >= 0) used.insert(n);
    }
    for (QMainWindow* w : otherMainWindows(&window)) {
        std::cout << "TabbedWindow::add_picker, QMainWindow, w!=this " << std::endl;
        if (const int n = kind.numberOf(w->centralWidget()); n >= 0) used.insert(n);
    }
    const int n = smallestFree(used);
    if (stationTrace) std::cout << stationTrace << n << std::endl;
    QWidget* picker = kind.build(n);
    if (placement == 2)
        window.open_stand_alone(picker, window.windowTitle(), QString::fromLatin1(kind.windowLabel), n);
    else
        window.add_display_tab(picker, QIcon(QString::fromLatin1(kind.icon)),
                               QString::fromLatin1(kind.tabLabel) + QString::number(n));
    if (Painter_CompositeWidget* plot = kind.plotOf(picker)) plot->placeWidgets();
    return true;
}

bool TabbedWindow::tool_picker_shot()
{
    if (!m_merge->has_shot_gathers()) {
        AskUser::instance().critical(this, QStringLiteral("Cannot open picker"),
                                     QStringLiteral("Project does not have shot ordered data.\nSelect Database ==> Create shot sorts"));
        return false;
    }
    const PickerKind kind{[](QWidget* w) { return seismicNumberIf(w, "Shot"); },
                          [this](int n) -> QWidget* {
                              return new RefractionSeismicWidget(m_merge, "ShotPicker", n, true, "Shot");
                          },
                          [](QWidget* w) { return static_cast<RefractionSeismicWidget*>(w)->m_plot; },
                          "Shot Picker #", "Shot Picker", ":Images/Wiggles.png"};
    return addPicker(*this, kind, nullptr);
}

bool TabbedWindow::tool_picker_station()
{
    if (!m_merge->has_station_gathers()) {
        AskUser::instance().critical(this, QStringLiteral("Cannot open picker"),
                                     QStringLiteral("Project does not have station ordered data.\nSelect Database ==> Create station sorts"));
        return false;
    }
    const PickerKind kind{[](QWidget* w) { return seismicNumberIf(w, "Station"); },
                          [this](int n) -> QWidget* {
                              return new RefractionSeismicWidget(m_merge, "StationPicker", n, true, "Station");
                          },
                          [](QWidget* w) { return static_cast<RefractionSeismicWidget*>(w)->m_plot; },
                          "Station Picker #", "Station Picker", ":Images/Wiggles.png"};
    return addPicker(*this, kind, "TabbedWindow::add_picker_station ");
}

bool TabbedWindow::tool_dxdy()
{
    const PickerKind kind{numberIf<DelatXDeltaYPickerWidget>,
                          [this](int n) -> QWidget* { return new DelatXDeltaYPickerWidget(m_merge, n, 1); },
                          [](QWidget* w) { return static_cast<DelatXDeltaYPickerWidget*>(w)->m_plot; }, "DXDY #",
                          "DXDY", ":Images/dxdy.png"};
    return addPicker(*this, kind, nullptr);
}

bool TabbedWindow::tool_offset()
{
    const PickerKind kind{numberIf<OffsetPickerWidget>,
                          [this](int n) -> QWidget* { return new OffsetPickerWidget(m_merge, n, 1); },
                          [](QWidget* w) { return static_cast<OffsetPickerWidget*>(w)->m_plot; }, "Offset #",
                          "OFFSET", ":Images/dxdy.png"};
    return addPicker(*this, kind, nullptr);
}

// ---- single displays ----------------------------------------------------------------------

namespace {

// Asked, built and placed every time: no earlier display is looked for.
bool singleDisplay(TabbedWindow& window, const std::function<QWidget*()>& build, const char* tabLabel,
                   const char* windowLabel, const char* icon)
{
    const int placement = window.ask_placement();
    if (placement == 0) return false;
    QWidget* display = build();
    if (placement == 2)
        window.open_stand_alone(display, window.windowTitle(), QString::fromLatin1(windowLabel), -9999);
    else
        window.add_display_tab(display, QIcon(QString::fromLatin1(icon)), QString::fromLatin1(tabLabel));
    return true;
}

}  // namespace

bool TabbedWindow::tool_multimap()
{
    return singleDisplay(*this, [this] { return new ModelGridDisplay(m_merge); }, "Multimap", "Multimap",
                         ":Images/Windows.png");
}

bool TabbedWindow::tool_picktime()
{
    return singleDisplay(*this, [this] { return new PickTimeVsOffsetWidget(m_merge); }, "T Vs X", "T Vs X",
                         ":Images/PVO.png");
}

bool TabbedWindow::tool_picktime_gridded()
{
    return singleDisplay(*this, [this] { return new PickTimeVsOffsetWidget_Gridded(m_merge); }, "T Vs X (Gridded)",
                         "T Vs X (Gridded)", ":Images/PVO.png");
}

bool TabbedWindow::tool_vert()
{
    return singleDisplay(*this, [this] { return new VerticalProfileWidget_V2(m_merge); }, "Vertical profile",
                         "Vertical profile", ":Images/vel_int.png");
}

bool TabbedWindow::tool_horz()
{
    return singleDisplay(*this, [this] { return new HorizontalProfileWidget(m_merge); }, "Horizontal profile",
                         "Horizontal profile", ":Images/32.png");
}

bool TabbedWindow::tool_compare_profile()
{
    return singleDisplay(*this, [this] { return new ProfileComparisonWidget(m_merge); }, "Profile comparison",
                         "Profile comparison", ":Images/32.png");
}

bool TabbedWindow::tool_segp1()
{
    return singleDisplay(*this, [this] { return new Seg_PositionData_Widget(m_merge); }, "SEG P1", "SEG P1 viewer",
                         ":Images/Bomb.png");
}

// ---- moveout trends: one display per process ------------------------------------------------

bool TabbedWindow::tool_trend()
{
    const QString label = QStringLiteral("Moveout trend");
    if (select_tab(label)) return true;
    const bool seismic = m_merge->has_seismic();
    for (QMainWindow* w : otherMainWindows(this)) {
        QWidget* central = w->centralWidget();
        const bool same = seismic ? dynamic_cast<MoveoutTrendWidget*>(central) != nullptr
                                  : dynamic_cast<MoveoutTrendWidget_Picks*>(central) != nullptr;
        if (!same) continue;
        std::cout << "TabbedWindow::add_trend, QMainWindow, w!=this " << std::endl;
        w->show();
        w->activateWindow();
        return true;
    }
    return singleDisplay(
        *this,
        [this, seismic]() -> QWidget* {
            if (seismic) return new MoveoutTrendWidget(m_merge, nullptr);
            return new MoveoutTrendWidget_Picks(m_merge, nullptr);
        },
        "Moveout trend", "Moveout trend", ":Images/trendicon.png");
}

bool TabbedWindow::tool_trendaz()
{
    const QString label = QStringLiteral("Moveout trend - azimuth");
    if (select_tab(label)) return true;
    if (!m_merge->has_seismic()) return false;
    for (QMainWindow* w : otherMainWindows(this)) {
        if (!dynamic_cast<MoveoutTrend_Azimuth_Widget*>(w->centralWidget())) continue;
        w->show();
        w->activateWindow();
        return true;
    }
    return singleDisplay(
        *this, [this] { return new MoveoutTrend_Azimuth_Widget(m_merge); }, "Moveout trend - azimuth",
        "Moveout trend - azimuth", ":Images/trendicon.png");
}

}  // namespace Tarnwick
