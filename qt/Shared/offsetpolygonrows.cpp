/*
 * Puts two groups of three labelled rows into a caller's grid, one for offset limits and one for
 * polygon actions, and writes their state into a DataStore as text. The combo indices are
 * themselves the stored values, so the order of the entries is part of the record's format. Each
 * group passes edits on through changed() and can put its choice into words. After construction
 * m_row holds the first grid row below the group, where a caller can go on.
 */
#include "qt/Shared/offsetpolygonrows.h"

#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/widgetdialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStringList>

namespace Tarnwick {

// ============================================================================
// OffsetRangeWidget_Grid
// ============================================================================

OffsetRangeWidget_Grid::OffsetRangeWidget_Grid(GridLayoutHelpers& grid, int row, const JobOptions& declared)
    : m_row(row + 3)
{
    m_comboMethod = new QComboBox;
    // Index 0 means unused, 1 inside and 2 outside; save() stores the index and description()
    // tests for it.
    m_comboMethod->addItems({QStringLiteral("Do not use offset range"), QStringLiteral("Use inside offset range"),
                             QStringLiteral("Use outside offset range")});
    connect(m_comboMethod, SIGNAL(currentIndexChanged(int)), this, SLOT(handleCombo(int)));
    grid.addLabeledWidget(QStringLiteral("Offset limits method"), m_comboMethod, row);
    m_leMinOffset = grid.addLabeledLineEdit(QStringLiteral("Minimum offset"), QStringLiteral("0"), row + 1, this,
                                            SLOT(handleEdit()));
    m_leMaxOffset = grid.addLabeledLineEdit(QStringLiteral("Maximum offset"), QStringLiteral("20000"), row + 2, this,
                                            SLOT(handleEdit()));
    // The combo starts at index 0, so both offsets begin disabled.
    const bool used = m_comboMethod->currentIndex() > 0;
    m_leMinOffset->setEnabled(used);
    m_leMaxOffset->setEnabled(used);
    // The offsets are saved as typed for the job to read: OK refuses one
    // the job does not take while a method uses them.
    checkOptionOnAccept(m_leMinOffset, QStringLiteral("Minimum offset"), declared, Hdr::MinOffset);
    checkOptionOnAccept(m_leMaxOffset, QStringLiteral("Maximum offset"), declared, Hdr::MaxOffset);
    QComboBox* method = m_comboMethod;
    // Reads the combo each time it is asked, so the answer follows later changes, which a copy of
    // `used` would not. It captures the combo and not this object.
    const auto inUse = [method] { return method->currentIndex() > 0; };
    // While no method is chosen, a bad text left in a disabled field does not hold up OK.
    askChecksWhile(m_leMinOffset, inUse);
    askChecksWhile(m_leMaxOffset, inUse);
    m_building = false;
}

// The fields keep their text while disabled, so switching the method off and on again brings back
// the same offsets.
void OffsetRangeWidget_Grid::handleCombo(int)
{
    if (m_building) return;
    const bool used = m_comboMethod->currentIndex() > 0;
    m_leMinOffset->setEnabled(used);
    m_leMaxOffset->setEnabled(used);
    Q_EMIT changed();
}

void OffsetRangeWidget_Grid::handleEdit() { Q_EMIT changed(); }

// Writes the offsets even when the method is 0, and does no checking of its own: the texts go in
// exactly as typed.
void OffsetRangeWidget_Grid::save(const std::shared_ptr<DataStore>& record) const
{
    if (!record) return;
    record->value_set("Offset_Method", std::to_string(m_comboMethod->currentIndex()));
    record->value_set("MinOffset", m_leMinOffset->text().toStdString());
    record->value_set("MaxOffset", m_leMaxOffset->text().toStdString());
}

QString OffsetRangeWidget_Grid::description()
{
    const int method = m_comboMethod->currentIndex();
    if (method != 1 && method != 2) return QStringLiteral("Not used");
    // With method 1 and the initial offsets 0 and 20000 the text becomes "Inside: 0.00 -
    // 20000.00".
    const double lo = acceptedNumber(m_leMinOffset);
    const double hi = acceptedNumber(m_leMaxOffset);
    return QString::asprintf(method == 1 ? "Inside: %0.2f - %0.2f" : "Outside: %0.2f - %0.2f", lo, hi);
}

// ============================================================================
// PolygonActionWidget_Grid
// ============================================================================

PolygonActionWidget_Grid::PolygonActionWidget_Grid(GridLayoutHelpers& grid, int row) : m_row(row + 3)
{
    const QStringList actions = {QStringLiteral("Do not apply"), QStringLiteral("Require item inside"),
                                 QStringLiteral("Require item outside")};
    // Holds the addresses of the members, so that one loop can create, assign and connect all
    // three combos with the same entries.
    ComboStringList** combos[] = {&m_comboShot, &m_comboStation, &m_comboCdp};
    for (ComboStringList** c : combos) {
        *c = new ComboStringList(actions);
        connect(*c, SIGNAL(currentChanged()), this, SLOT(handleCombo()));
    }
    grid.addLabeledWidget(QStringLiteral("Shot polygon action"), m_comboShot, row);
    grid.addLabeledWidget(QStringLiteral("Station polygon action"), m_comboStation, row + 1);
    grid.addLabeledWidget(QStringLiteral("CDP polygon action"), m_comboCdp, row + 2);
}

void PolygonActionWidget_Grid::handleCombo() { Q_EMIT changed(); }

// Stores all three indices, including 0 for "Do not apply", so an earlier choice in the record is
// overwritten.
void PolygonActionWidget_Grid::save(const std::shared_ptr<DataStore>& record) const
{
    if (!record) return;
    record->value_set("Polygon_ShotMethod", std::to_string(m_comboShot->currentIndex()));
    record->value_set("Polygon_StationMethod", std::to_string(m_comboStation->currentIndex()));
    record->value_set("Polygon_CdpMethod", std::to_string(m_comboCdp->currentIndex()));
}

QString PolygonActionWidget_Grid::description() const
{
    QString text;
    // Index 0 adds nothing. Shot 2, station 0 and CDP 1 give "Shot outside, CDP inside"; three
    // zeros give an empty text, where the offset group says "Not used".
    auto add = [&](const ComboStringList* c, const char* inside, const char* outside) {
        if (c->currentIndex() == 1) text += QString::fromLatin1(inside);
        if (c->currentIndex() == 2) text += QString::fromLatin1(outside);
    };
    add(m_comboShot, "Shot inside, ", "Shot outside, ");
    add(m_comboStation, "Station inside, ", "Station outside, ");
    add(m_comboCdp, "CDP inside", "CDP outside");
    return text;
}

// Locks the controls only: the choices stay, and save() still writes them.
void PolygonActionWidget_Grid::setEnabled(bool enabled)
{
    m_comboShot->setEnabled(enabled);
    m_comboStation->setEnabled(enabled);
    m_comboCdp->setEnabled(enabled);
}

}  // namespace Tarnwick
