#pragma once

#include <QObject>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class QAbstractButton;
class QCheckBox;

namespace Tarnwick {

class Array_Float_1D;
class Array_Float_2D;
class DataStore;
class Gather;
class GatherDisplayWidget;
class KeyClickUIH;
class MouseClickUIH;
class MouseMoveUIH;
class Moveout_Array;
class Moveout_Picker;
class PRInterface;
class Painter_VerticalWidgets;
class PickLocation;
class Semblance;
class SemblanceHotKeyWidget;
class UIH;
class VelocityManager;

// One plot column of the merge velocity picking window: the column's
// content, its mouse and key handlers and its options record. Picks go into
// the "Velocity" and "Eta" lists of the current location; every change saves
// the velocity set and emits `analysisSignal` (column, list name,
// "PicksModified"); the options dialog emits "MouseMoved" so that the window
// saves the options. Mouse and keys are ignored without a location or with
// a gather of 3 traces or fewer. GUI thread only.
class VelPick_Analysis_Base : public QObject {
    Q_OBJECT
public:
    VelPick_Analysis_Base(Painter_VerticalWidgets* plots, int column, std::shared_ptr<VelocityManager> velocity,
                          QAbstractButton* optionsButton, QCheckBox* mouseBox, std::shared_ptr<DataStore> columnRecord,
                          float time0, float digi, int32_t count);
    ~VelPick_Analysis_Base() override;

    // The processed gather; the automatic picker is dropped.
    void setGather(std::shared_ptr<Gather> gather);
    void setLocation(std::shared_ptr<PickLocation> location);
    // Clamped to 5 .. 200 percent; recomputes.
    void setMaxStretch(float stretch);
    void setMethod(const std::string& method);

    // 1 once an eta semblance is computed (eta picks wait for it).
    int m_computed = 0;
    float m_time0;
    float m_digi;
    int32_t m_count;
    float m_muteStretch = 25.0f;
    std::shared_ptr<DataStore> m_options;
    // The window's record of this column ("Panel_<column>").
    std::shared_ptr<DataStore> m_columnRecord;
    std::string m_method = "Eta";
    std::string m_listName;
    std::shared_ptr<VelocityManager> m_velocity;
    // Kept, not read.
    QCheckBox* m_mouseBox;
    std::shared_ptr<Moveout_Array> m_moveout;
    std::shared_ptr<Semblance> m_semblance;
    Painter_VerticalWidgets* m_plots;
    int m_column;
    std::shared_ptr<PickLocation> m_location;
    std::shared_ptr<Gather> m_gather;
    std::shared_ptr<MouseMoveUIH> m_uihMouseMove;
    std::shared_ptr<MouseClickUIH> m_uihMouseClick;
    std::shared_ptr<KeyClickUIH> m_uihKeyClick;
    std::shared_ptr<Moveout_Picker> m_picker;
    // Extra curves drawn over the semblance panels ("VNS", "ANS").
    std::map<std::string, std::shared_ptr<PRInterface>> m_overlays;
    GatherDisplayWidget* m_gatherDisplay = nullptr;
    SemblanceHotKeyWidget* m_hotKeys = nullptr;

    virtual void displayOptionsChanged() {}
    virtual void editOptions() {}
    virtual void mouseMoved(double, double) {}
    virtual void leftClick(double, double) {}
    virtual void rightClick(double, double) {}
    virtual void middleClick(double, double) {}
    virtual void keyAction(double, double) {}
    virtual void recompute() {}

Q_SIGNALS:
    void analysisSignal(int column, std::string listName, std::string event);

public Q_SLOTS:
    void handleOptionButton();
    void handleKeyClick(UIH* sender);
    void handleMouseClick(UIH* sender);
    void handleMouseMove(UIH* sender);

protected:
    // The kind's name and its options record (the column record's child of
    // that name).
    void setListName(const std::string& name);
    bool acceptsInput() const;
    // The action bound to the key last pressed, empty without a hot-key panel.
    std::string keyActionText() const;
    // The list's function on the time axis (a copy), none when the location
    // has no such list or it holds no pick.
    std::shared_ptr<Array_Float_1D> pickedFunction(const std::string& name, float fill) const;
    void addPick(double x, double time);
    void deletePick(double time);
    // Refresh, save the velocity set, report "PicksModified".
    void picksModified(const std::string& listName);
    void clearColumn();
    // One moveout trial's semblance into row `row` (square root of the value
    // floored at 1e-6 when `root`); false (one report) when the moveout
    // corrected nothing.
    bool storeTrial(Array_Float_2D& panel, int32_t row, int32_t window, bool root, bool& reported);
    void addSemblanceRenderables(const std::shared_ptr<Array_Float_2D>& panel, float first, float step);
};

class VelPick_Analysis_Gather : public VelPick_Analysis_Base {
    Q_OBJECT
public:
    VelPick_Analysis_Gather(Painter_VerticalWidgets* plots, int column, std::shared_ptr<VelocityManager> velocity,
                            QAbstractButton* optionsButton, QCheckBox* mouseBox,
                            std::shared_ptr<DataStore> columnRecord, float time0, float digi, int32_t count);

    void displayOptionsChanged() override { recompute(); }
    void recompute() override;
};

class VelPick_Analysis_VelocitySemblance : public VelPick_Analysis_Base {
    Q_OBJECT
public:
    VelPick_Analysis_VelocitySemblance(Painter_VerticalWidgets* plots, int column,
                                       std::shared_ptr<VelocityManager> velocity, QAbstractButton* optionsButton,
                                       QCheckBox* mouseBox, std::shared_ptr<DataStore> columnRecord, float time0,
                                       float digi, int32_t count);

    void editOptions() override;
    void leftClick(double x, double time) override { addPick(x, time); }
    void rightClick(double, double time) override { deletePick(time); }
    void keyAction(double x, double time) override;
    void recompute() override;
    void autoPick(double velocity, double time);

    std::shared_ptr<Array_Float_2D> m_panel;
};

class VelPick_Analysis_EtaSemblance : public VelPick_Analysis_Base {
    Q_OBJECT
public:
    VelPick_Analysis_EtaSemblance(Painter_VerticalWidgets* plots, int column,
                                  std::shared_ptr<VelocityManager> velocity, QAbstractButton* optionsButton,
                                  QCheckBox* mouseBox, std::shared_ptr<DataStore> columnRecord, float time0,
                                  float digi, int32_t count);

    void editOptions() override;
    void leftClick(double x, double time) override { addPick(x, time); }
    void rightClick(double, double time) override { deletePick(time); }
    void keyAction(double x, double time) override;
    void recompute() override;

    std::shared_ptr<Array_Float_2D> m_panel;
};

}  // namespace Tarnwick
