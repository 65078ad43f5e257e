/*
 * Builds two matching columns, shot gather on the left and station gather on the right, each with
 * a save button, three labels and a statistics table. Both save slots run the same save(), which
 * overwrites one pick header of the gather, times the write through the merge and shows the
 * milliseconds and the file system's counters. The counters belong to the shared VelmoraFileSystem
 * instance, so they are cleared just before each timed save.
 */
#include "qt/MergeManager/mergespeedtestwidget.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/simpletable.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace Tarnwick {

MergeSpeedTestWidget::MergeSpeedTestWidget(const std::shared_ptr<Program_Merge>& merge, QWidget* parent)
    : QWidget(parent), m_merge(merge)
{
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(3);
    struct Side {
        const char* title;
        const char* save;
        const char* slot;
        QLabel** labels;
        SimpleTableView** view;
    };
    // Each entry holds the addresses of the members to fill, so one loop creates the widgets of
    // both columns and stores them where save() finds them.
    const Side sides[2] = {{"Shot gather", "Save shot picks", SLOT(shot_save()), m_shotLabels, &m_shotView},
                           {"Station gather", "Save station picks", SLOT(station_save()), m_stationLabels,
                            &m_stationView}};
    for (int c = 0; c < 2; ++c) {
        layout->addWidget(new QLabel(QString::fromLatin1(sides[c].title)), 0, c);
        auto* button = new QPushButton(QString::fromLatin1(sides[c].save));
        connect(button, SIGNAL(clicked()), this, sides[c].slot);
        layout->addWidget(button, 1, c);
        for (int i = 0; i < 3; ++i) {
            sides[c].labels[i] = new QLabel();
            // Labels take rows 2 to 4 and the table row 5; labels[2], in row 4, is the one that
            // receives the time.
            layout->addWidget(sides[c].labels[i], 2 + i, c);
        }
        *sides[c].view = new SimpleTableView();
        layout->addWidget(*sides[c].view, 5, c);
    }
}

void MergeSpeedTestWidget::reload()
{
    m_shotGather.reset();
    for (QLabel* label : m_shotLabels) label->clear();
    for (QLabel* label : m_stationLabels) label->clear();
}

void MergeSpeedTestWidget::reload_pfs() {}
void MergeSpeedTestWidget::shot_load() {}
void MergeSpeedTestWidget::station_load() {}

void MergeSpeedTestWidget::shot_save() { save(m_shotGather, m_shotLabels[2], m_shotView); }
void MergeSpeedTestWidget::station_save() { save(m_stationGather, m_stationLabels[2], m_stationView); }

void MergeSpeedTestWidget::save(const std::shared_ptr<Gather>& gather, QLabel* label, SimpleTableView* view)
{
    // The old time goes first, so after a missing gather or a save that did not land the label is
    // empty, while the table still shows the previous statistics.
    label->clear();
    if (!gather || !m_merge) return;
    constexpr int32_t kFloat = 4;
    if (!gather->headerExists("Trace", Hdr::Pick_Back3)) gather->headerIndexAdd("Trace", Hdr::Pick_Back3, kFloat);
    gather->headerSet("Trace", Hdr::Pick_Back3, -99999.0);
    gather->setFlag(Hdr::PickModified, true);
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    fs.stats_clear();
    // Started after the header work, so preparing the gather is not timed; the reading does
    // include the time spent in mergeSaveLanded.
    Stopwatch clock;
    if (!mergeSaveLanded(this, *m_merge, QStringLiteral("Picks not saved"), QStringLiteral("picks"),
                         m_merge->gather_picks_save(gather, Hdr::Pick_Back3, false)))
        return;
    label_setText_blue(label, QString::number(clock.elapsed_millisec()));
    view->setTable(fs.map_table());
}

}  // namespace Tarnwick
