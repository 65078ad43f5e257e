/*
 * Lists the merges found on disk as rows of controls, and turns the checked rows into lines of
 * text for the owner. The constructor does all the searching: it walks the data roots and their
 * merges, drops those without a usable trend or description, and hands the rest to addRow. Each
 * row's controls are kept in parallel lists, which selected_merges later reads by index. Nothing
 * is searched again after construction, so merges added later do not appear.
 */
#include "qt/Refraction/velmoraoxlarkmergeselectionwidget.h"

#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/datastore.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <iostream>

namespace Tarnwick {

namespace {

const Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;

}  // namespace

// The order matters, since addRow makes the first entry current. The spelling matters as well,
// because selected_merges passes the chosen text on unchanged as the pick column.
QStringList VelmoraOxlarkMergeSelectionWidget::pickVersions()
{
    return {QStringLiteral("Pick_User"),      QStringLiteral("Pick_Back1"),       QStringLiteral("Pick_Back2"),
            QStringLiteral("Pick_Back3"),     QStringLiteral("Pick_NN"),          QStringLiteral("Pick_NN1"),
            QStringLiteral("Pick_Threshhold"), QStringLiteral("Pick_NearestTime"), QStringLiteral("Pick_AmplitudeOnset")};
}

VelmoraOxlarkMergeSelectionWidget::VelmoraOxlarkMergeSelectionWidget() : BoxLayoutWidget(new QVBoxLayout, 3, 3)
{
    setObjectName(QStringLiteral("VelmoraOxlarkMergeSelectionWidget"));
    // One point smaller, set once here: every row's controls inherit it.
    Tools_Qt::adjustFontSize(this, -1, false);
    BoxLayoutWidget* top = addHBoxLayoutWidget(0, 0, 3);
    label_setText_red(top->addColorLabel(QString(), 0), QStringLiteral("Only projects with seismic and a valid trend are shown"));
    m_grid = addGridLayoutWidget(0, 3, 3);
    // The position in this array is the grid column, so the order must match the kColumn constants
    // that addRow uses. For example, entry 6 is the pick heading and kColumnPick is 6.
    const struct {
        const char* text;
        int stretch;
    } headers[9] = {{" ", 1},
                    {"   Merge", 10},
                    {"   Trace count ", 5},
                    {"   Shot count ", 5},
                    {" Min offset", 4},
                    {" Max offset", 4},
                    {"   Pick ", 5},
                    {"   Weight ", 5},
                    {"   Velmora path ", 10}};
    for (int c = 0; c < 9; ++c) {
        m_grid->addLabel(QString::fromLatin1(headers[c].text), 0, c, kLeft);
        m_grid->m_layout->setColumnStretch(c, headers[c].stretch);
    }
    // Grid row 0 holds the headings. A merge in grid row n therefore has index n - 1 in the lists.
    m_nextRow = 1;

    VelmoraAppData& app = VelmoraAppData::instance();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    int64_t damaged = 0;
    for (const std::string& rootText : app.pathList_get()) {
        const DataRoot root = VelmoraAppData::data_root(rootText);
        for (const std::string& merge : VelmoraAppData::merge_list(root)) {
            const RootPath folder = VelmoraAppData::merge_path_existing(root, merge);
            // A merge with no folder or no trend file is passed over silently. Only a trend file
            // that exists but cannot be read or parsed counts as damaged.
            if (!folder.valid()) continue;
            const RootPath trendPath = folder.child("MoveoutTrend");
            if (!fs.file_exists(trendPath)) continue;
            bool read = false;
            // The flag and the buffer are both tested, so the parser below is never given a null
            // buffer.
            const std::shared_ptr<Buffer> buffer = fs.buffer_read_file(trendPath, &read);
            if (!read || !buffer) {
                ++damaged;
                continue;
            }
            bool ok = false;
            const MoveoutTrendData trend(buffer, &ok);
            if (!ok) {
                ++damaged;
                continue;
            }
            // A trend that parses but has no locations is valid yet useless here, so it is skipped
            // without being counted as damaged.
            if (trend.location_count() <= 0) continue;
            const std::shared_ptr<DataStore> description = VelmoraAppData::merge_description_read(root, merge);
            if (!description) continue;
            // A description without this entry is taken as the standard method and stays in the
            // list. Only merges marked DatasetMethod_KRV are left out.
            if (description->value_get("DatasetMethod", "DatasetMethod_Standard") == "DatasetMethod_KRV") continue;
            // A count missing from the description is shown as -9999 and does not exclude the
            // merge.
            addRow(rootText, merge, description->value_get_int64("TraceCount", -9999),
                   description->value_get_int64("ShotCount", -9999));
        }
    }
    // One summary line covers all the damaged files, however many there are, and nothing is
    // printed when there are none.
    if (damaged > 0)
        std::cout << "VelmoraOxlarkMergeSelectionWidget: " << damaged << " unreadable moveout trend file(s) skipped"
                  << std::endl;
    addStretch(10);
}

VelmoraOxlarkMergeSelectionWidget::~VelmoraOxlarkMergeSelectionWidget() = default;

// Appends exactly one entry to each of the nine lists. Code that reads them uses one index across
// all the lists, so a control added to only some rows would shift the entries of later rows.
void VelmoraOxlarkMergeSelectionWidget::addRow(const std::string& root, const std::string& merge, int64_t traces,
                                               int64_t shots)
{
    const int row = m_nextRow++;
    QCheckBox* selected = m_grid->addCheckBox(QStringLiteral("Selected"), row, kColumnSelected);
    selected->setChecked(false);
    m_selected.append(selected);
    m_mergeLabel.append(m_grid->addLabel(QString::fromStdString(merge), row, kColumnMerge, kLeft));
    m_traceCount.append(m_grid->addLabel(QStringLiteral(" ") + QString::fromStdString(int_to_text_grouped(traces)), row,
                                         kColumnTraceCount, kLeft));
    m_shotCount.append(m_grid->addLabel(QStringLiteral("   ") + QString::fromStdString(int_to_text_grouped(shots)), row,
                                        kColumnShotCount, kLeft));
    // A new row starts with offsets 0 to 20000 and weight 100, all of which the user can edit.
    m_minOffset.append(m_grid->addLineEdit(QStringLiteral("0"), row, kColumnMinOffset));
    m_maxOffset.append(m_grid->addLineEdit(QStringLiteral("20000"), row, kColumnMaxOffset));
    ComboStringList* pick = m_grid->addComboStringList(row, kColumnPick);
    pick->setStrings(pickVersions());
    pick->setCurrentIndex(0);
    m_pick.append(pick);
    m_weight.append(m_grid->addLineEdit(QStringLiteral("100"), row, kColumnWeight));
    m_pathLabel.append(m_grid->addLabel(QString::fromStdString(root), row, kColumnPath, kLeft));
}

QStringList VelmoraOxlarkMergeSelectionWidget::selected_merges() const
{
    QStringList out;
    for (int row = 0; row < m_selected.size(); ++row) {
        if (!m_selected[row]->isChecked()) continue;
        // The order is fixed and differs from the grid's: root and merge first, then pick, offsets
        // and weight. An untouched row for merge Line7 under /data gives
        // "/data,Line7,Pick_User,0,20000,100".
        out << QStringList{m_pathLabel[row]->text(), m_mergeLabel[row]->text(), m_pick[row]->currentText(),
                           m_minOffset[row]->text(),  m_maxOffset[row]->text(),  m_weight[row]->text()}
                   .join(QLatin1Char(','));
    }
    return out;
}

}  // namespace Tarnwick
