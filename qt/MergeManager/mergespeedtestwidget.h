#pragma once

#include <QWidget>

#include <memory>

class QLabel;

namespace Tarnwick {

class Gather;
class Program_Merge;
class SimpleTableView;

// Times the save of one shot gather's and one station gather's picks into
// "Pick_Back3" of an open merge and shows the file layer's statistics of
// that save. The gathers are set by the owner; the loading slots do nothing.
class MergeSpeedTestWidget : public QWidget {
    Q_OBJECT
public:
    explicit MergeSpeedTestWidget(const std::shared_ptr<Program_Merge>& merge, QWidget* parent = nullptr);

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Gather> m_shotGather;
    std::shared_ptr<Gather> m_stationGather;
    QLabel* m_shotLabels[3] = {nullptr, nullptr, nullptr};
    QLabel* m_stationLabels[3] = {nullptr, nullptr, nullptr};
    SimpleTableView* m_shotView = nullptr;
    SimpleTableView* m_stationView = nullptr;

public Q_SLOTS:
    void reload();
    void reload_pfs();
    void shot_load();
    void station_load();
    void shot_save();
    void station_save();

private:
    void save(const std::shared_ptr<Gather>& gather, QLabel* label, SimpleTableView* view);
};

}  // namespace Tarnwick
