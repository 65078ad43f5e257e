/*
 * Lays out a scrollable grid with one row per dataset connection and moves values between its
 * controls and the connection records. The constructor fills the rows from the connections'
 * DataStores and wires the check boxes and line edits to handle_change, which goes on to
 * store_all. test_gather_read works apart from that path: it reads gathers and writes the outcome
 * into the IO check labels. Entry i of m_rows stands for connection i of the merge throughout, so
 * the two must keep the same order.
 */
#include "qt/MergeManager/connectioninformationwidget.h"

#include "data/ProgramLogic/program_connection.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Gather/gather.h"
#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <iostream>

namespace Tarnwick {

namespace {

const char* const kCellStyle =
    "QLabel {    border: 1px solid #007acc;    padding: 3px;    background-color: #f8f8f8;    font-size: 16px;}";

// Six significant digits, so 12.3456789 is shown as 12.3457 and 1234567 as 1.23457e+06.
QString number(double value) { return QString::number(value, 'g', 6); }

}  // namespace

ConnectionInformationWidget::ConnectionInformationWidget(const std::shared_ptr<Program_Merge>& merge,
                                                         QWidget* parent)
    : QScrollArea(parent), m_merge(merge)
{
    setObjectName("ConnectionInformationWidget");
    auto* box = new BoxLayoutWidget(new QVBoxLayout, 5, 5);
    auto* buttons = box->addHBoxLayoutWidget(0, 3, 3);
    buttons->addPushButton("Save pre-processing options", 0, this, SLOT(handle_change()));
    buttons->addPushButton("Test gather input", 0, this, SLOT(test_gather_read()));
    buttons->addSpacing(20);
    buttons->addLabel("NOTE - pre-processing modifications are not applied automatically.  Seismic gathers must be "
                      "reloaded in each open window.",
                      0, Qt::AlignCenter);
    box->addSpacing(40);
    auto* grid = box->addGridLayoutWidget(0, 6, 6);

    const std::shared_ptr<Table> connectors = m_merge ? m_merge->m_connectors : nullptr;
    const int32_t columns = connectors ? connectors->column_count() : 0;
    int col = 0;
    // Puts the text in grid row 0 and moves `col` on, so the calls must follow the order in which
    // the cells of a row are added below.
    const auto header = [&](const QString& text) { grid->addLabel(text, 0, col++, Qt::AlignLeft | Qt::AlignVCenter); };
    for (int32_t c = 0; c < columns; ++c) header(QString::fromStdString(connectors->column_name(c)));
    for (const char* text : {"IO check", "Phase rotation", "Rotation", "Time shift", "Shift"}) header(text);

    const int count = m_merge ? m_merge->connection_count() : 0;
    for (int i = 0; i < count; ++i) {
        const int gridRow = i + 1;
        col = 0;
        for (int32_t c = 0; c < columns; ++c) {
            // The table can have fewer rows than there are connections; the cells are then blank,
            // which keeps the controls under their headers. With no table `columns` is 0 and
            // `connectors` is not touched.
            const QString text = i < connectors->row_count()
                                     ? QString::fromStdString(connectors->getString(static_cast<uint64_t>(i), c))
                                     : QString();
            grid->addStyledLabel(text, gridRow, col++, kCellStyle, Qt::AlignCenter);
        }
        Row row;
        row.ioCheck = grid->addLabel("", gridRow, col++);
        const auto dataset = m_merge->connection(i);
        // A connection without a dataset gets a temporary empty record: its boxes start unticked
        // and its numbers at 0, and store_all skips it.
        const auto store = dataset ? dataset->connection_data_store() : std::make_shared<DataStore>();
        row.applyRotation = grid->addCheckBox("Apply", gridRow, col++, this, SLOT(handle_change()));
        row.applyRotation->setChecked(store->value_get_bool("ApplyPhaseRotation", false));
        row.rotation = grid->addLineEdit(number(store->value_get_double("PhaseRotation", 0.0)), gridRow, col++, this,
                                         SLOT(handle_change()));
        checkNumberOnAccept(row.rotation, QStringLiteral("Rotation, connection %1").arg(i + 1), -1000.0, 1000.0);
        row.applyShift = grid->addCheckBox("Apply", gridRow, col++, this, SLOT(handle_change()));
        row.applyShift->setChecked(store->value_get_bool("ApplyTimeShift", false));
        row.shift = grid->addLineEdit(number(store->value_get_double("TimeShift", 0.0)), gridRow, col++, this,
                                      SLOT(handle_change()));
        checkNumberOnAccept(row.shift, QStringLiteral("Shift, connection %1").arg(i + 1), -100000.0, 100000.0);
        // Appended once all five controls are set, so a slot that runs while the page is being
        // built meets complete rows only.
        m_rows.push_back(row);
    }
    box->addStretch(10);
    setWidget(box);
    setWidgetResizable(true);
}

void ConnectionInformationWidget::handle_change()
{
    if (!sender()) return;
    store_all();
}

void ConnectionInformationWidget::store_all()
{
    // Saved after every change: a failure is told once until a save lands,
    // and the record stays in memory for the next try.
    static RetriedSave connections(QStringLiteral("connection settings"));
    // No connection is stored while a rotation or a shift is refused on its
    // field.
    if (!fieldsAccepted(this)) return;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const auto dataset = m_merge->connection(static_cast<int>(i));
        if (!dataset) continue;
        const auto store = dataset->connection_data_store();
        const Row& row = m_rows[i];
        // The numbers are stored whether or not their Apply box is ticked, so switching a
        // correction off keeps its value.
        store->value_set_double("PhaseRotation", acceptedNumber(row.rotation));
        store->value_set_bool("ApplyPhaseRotation", row.applyRotation->isChecked());
        store->value_set_double("TimeShift", acceptedNumber(row.shift));
        store->value_set_bool("ApplyTimeShift", row.applyShift->isChecked());
        // The first failed save ends the loop: rows before it are saved, its own record is changed
        // in memory, and later records have not been touched in this pass.
        if (!connections.run(this, dataset->m_connectionFile, [&dataset] { return dataset->connection_save(); }))
            return;
    }
}

void ConnectionInformationWidget::test_gather_read()
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        QLabel* label = m_rows[i].ioCheck;
        // Stays as the result when there is no dataset, or when its sort order has no gathers to
        // probe.
        label_setText_black(label, "No seismic");
        const auto dataset = m_merge->connection(static_cast<int>(i));
        if (!dataset) continue;
        // Reads the gather of the first id in the list. A null table, an empty list, a null gather
        // and one without traces all end as Read Error.
        const auto probe = [&](const char* kind, const std::shared_ptr<Program_Connection_Table>& ids) {
            const std::vector<int32_t> list = ids ? ids->ids() : std::vector<int32_t>();
            const auto gather = list.empty() ? nullptr : dataset->gather(list.front(), false, kind);
            if (!gather || gather->traceCount() < 1) {
                label_setText_red(label, "Read Error");
                std::cout << "test_gather_read() conn error, " << i << std::endl;
            } else {
                label_setText_darkgreen(label, "Read OK");
                std::cout << "test_gather_read() conn ok, " << i << std::endl;
            }
        };
        // m_sortOrder can equal one of the two names at most, so a connection is probed once or
        // not at all.
        if (dataset->m_sortOrder == "Station" && dataset->has_station_gathers()) probe("Station", dataset->StationConn);
        if (dataset->m_sortOrder == "Shot" && dataset->has_shot_gathers()) probe("Shot", dataset->ShotConn);
    }
}

}  // namespace Tarnwick
