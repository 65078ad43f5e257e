/*
 * Keeps one grid row per pick name and carries the rows between the screen, an option record and a
 * wiggle renderable. A row is spread over parallel vectors that share one index, so addEntry() and
 * clear() must change them together. Edits in the rows reach handleModified(), which passes them
 * on as changed() unless m_building is set; code that fills the rows itself sets that flag first.
 * applyToWiggles() adds rows for the gather's pick columns before it copies the rows out, so
 * applying can also grow the widget.
 */
#include "qt/Shared/pickdisplaywidget.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/cardovane_columnmap.h"
#include "data/Shared/datastore.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/colorpicker.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>

namespace Tarnwick {

PickDisplayWidget::PickDisplayWidget(const std::vector<std::string>& pickNames, bool extraStretch,
                                     bool showTranslation)
    : BoxLayoutWidget(new QVBoxLayout, 2, 2)
{
    // Rows are created with their slots already connected, so setting a check box below may call
    // handleModified(); the flag keeps that from going out as changed().
    m_building = true;
    if (showTranslation) std::cout << "PickDisplayWidget::PickDisplayWidget 1" << std::endl;
    // The translation table has to follow the pick rows directly, so showTranslation overrides
    // extraStretch: with both true, build() gets false and the only stretch is the one at the end
    // of the constructor.
    if (!extraStretch || showTranslation) {
        build(pickNames, false);
        if (showTranslation) {
            std::cout << "PickDisplayWidget::PickDisplayWidget 2" << std::endl;
            addSpacing(30);
            ColorLabel* title = addColorLabel(QString(), 0, Qt::AlignLeft | Qt::AlignVCenter);
            label_setText_blue(title, QStringLiteral("Velmora/Cardovane pick name translation"));
            GridLayoutWidget* table = addGridLayoutWidget(0, 0, 0);
            table->addLabel(QStringLiteral("Velmora pick name"), 0, 0);
            table->addLabel(QStringLiteral("Cardovane pick name"), 0, 1);
            for (size_t k = 0; k < pickNames.size(); ++k) {
                // Row 0 holds the two headings, so pickNames[0] goes to row 1.
                const int row = static_cast<int>(k) + 1;
                table->addLabel(QString::fromStdString(pickNames[k]), row, 0);
                table->addLabel(
                    QString::fromStdString(Cardovane_ColumnMap::instance().translate_reverse(pickNames[k])), row, 1);
            }
        }
    } else {
        build(pickNames, true);
    }
    addStretch(10);
    m_building = false;
}

QColor PickDisplayWidget::rowColour(int row)
{
    static const QColor colours[6] = {QColor(255, 0, 0), QColor(255, 255, 0), QColor(255, 0, 255),
                                      QColor(0, 255, 0), QColor(0, 0, 255),   QColor(0, 255, 255)};
    // The C++ remainder keeps the sign of the row, so 6 is added before the second modulo to stay
    // inside the array. Row 7 gives 1 (yellow); row -1 gives -1, then 5 (cyan).
    return colours[((row % 6) + 6) % 6];
}

// Expects the row vectors to be empty: m_rowCount restarts at 0 while addEntry() appends, and
// index i stands for grid row i only if both start together.
void PickDisplayWidget::build(const std::vector<std::string>& names, bool trailingStretch)
{
    BoxLayoutWidget* buttons = addHBoxLayoutWidget(0, 0, 0);
    buttons->addPushButton(QStringLiteral("Select all"), 0, this, SLOT(turnAllOn()));
    buttons->addPushButton(QStringLiteral("Unselect all"), 0, this, SLOT(turnAllOff()));
    m_fillSolid = buttons->addCheckBox(QStringLiteral("Fill solid"), 0, this, SLOT(handleModified()));
    m_fillSolid->setChecked(true);
    buttons->addStretch(10);
    m_rows = addGridLayoutWidget(0, 0, 0);
    m_rowCount = 0;
    // The colour is taken before addEntry() raises m_rowCount, so the first name is red, the
    // second yellow and the seventh red again.
    for (const auto& name : names) addEntry(name, rowColour(m_rowCount), true);
    if (trailingStretch) addStretch(10);
    Tools_Qt::adjustFontSize(this, -1, true);
}

// Appends to all five vectors in one go, so that the same index finds the name, label, picker, box
// and size of a row. Duplicates are not checked here; addNames() does that. m_rowCount goes up
// last because each widget of the row is placed with it.
void PickDisplayWidget::addEntry(const std::string& name, const QColor& colour, bool visible)
{
    m_names.push_back(name);
    m_labels.push_back(m_rows->addLabel(QString::fromStdString(name), m_rowCount, 0));
    auto* picker = new ColorPicker(colour);
    connect(picker, SIGNAL(colorChanged()), this, SLOT(handleModified()));
    m_rows->addWidget(picker, m_rowCount, 1);
    m_pickers.push_back(picker);
    QCheckBox* box = m_rows->addCheckBox(QStringLiteral("Visible?"), m_rowCount, 2, this, SLOT(handleModified()));
    box->setChecked(visible);
    m_visible.push_back(box);
    m_sizes.push_back(m_rows->addLineEdit(QStringLiteral("7"), m_rowCount, 3, this, SLOT(handleModified())));
    ++m_rowCount;
}

void PickDisplayWidget::addNames(const std::vector<std::string>& names)
{
    m_building = true;
    // m_names grows during the loop, so a name that occurs twice in the input still gets a single
    // row.
    for (const auto& name : names)
        if (std::find(m_names.begin(), m_names.end(), name) == m_names.end()) addEntry(name, QColor(255, 0, 0), true);
    m_building = false;
}

// Deletes the row widgets and then drops the pointers. Qt detaches a deleted widget from its
// parent and layout, so nothing is freed twice later. The grid and the fill box stay, and
// addEntry() can start again at row 0.
void PickDisplayWidget::clear()
{
    for (size_t i = 0; i < m_names.size(); ++i) {
        delete m_labels[i];
        delete m_pickers[i];
        delete m_visible[i];
        delete m_sizes[i];
    }
    m_names.clear();
    m_labels.clear();
    m_pickers.clear();
    m_visible.clear();
    m_sizes.clear();
    m_rowCount = 0;
}

// A name without a row is ignored. m_building is left alone, so a box that reports the change is
// passed on as changed().
void PickDisplayWidget::setPickVisible(const std::string& name, bool on)
{
    const auto it = std::find(m_names.begin(), m_names.end(), name);
    if (it != m_names.end()) m_visible[static_cast<size_t>(it - m_names.begin())]->setChecked(on);
}

void PickDisplayWidget::setAll(bool on)
{
    for (auto* box : m_visible) box->setChecked(on);
    // Sent in addition to whatever the boxes' own slots send, so a signal goes out even when each
    // box already had the requested state.
    if (!m_building) Q_EMIT changed();
}

void PickDisplayWidget::turnAllOn() { setAll(true); }

void PickDisplayWidget::turnAllOff() { setAll(false); }

void PickDisplayWidget::handleModified()
{
    if (!m_building) Q_EMIT changed();
}

// Reads settings into existing rows only, so the rows must be built before this is called; record
// entries for other names are not looked at. No changed() is sent, and a caller that wants a
// redraw has to start it.
void PickDisplayWidget::loadOptions(const std::shared_ptr<DataStore>& record)
{
    if (!record) return;
    m_building = true;
    m_fillSolid->setChecked(record->value_get_bool("FillSolid", true));
    for (size_t i = 0; i < m_names.size(); ++i) {
        // A row the record doesn't know keeps what it shows now. The false default for "visible"
        // below therefore concerns only names that have a subtree.
        if (!record->tree_exists(m_names[i])) continue;
        const auto child = record->tree_get(m_names[i]);
        Tools_Qt::loadCheckBox(m_visible[i], child, "visible", false);
        Tools_Qt::loadLineEdit(m_sizes[i], child, "size", "7");
        Tools_Qt::loadColorPicker(m_pickers[i], child);
    }
    m_building = false;
}

// Writes one subtree per pick name, with the same keys loadOptions() reads.
void PickDisplayWidget::saveOptions(const std::shared_ptr<DataStore>& record)
{
    if (!record) return;
    record->value_set_bool("FillSolid", m_fillSolid->isChecked());
    for (size_t i = 0; i < m_names.size(); ++i) {
        const auto child = record->tree_get(m_names[i]);
        Tools_Qt::saveCheckBox(m_visible[i], child, "visible");
        Tools_Qt::saveLineEdit(m_sizes[i], child, "size");
        Tools_Qt::saveColorPicker(m_pickers[i], child);
    }
}

void PickDisplayWidget::applyToWiggles(const std::string& table, const std::shared_ptr<PR_Wiggles>& wiggles,
                                       bool clearFirst, const std::set<std::string>& alwaysShown)
{
    if (!wiggles || !wiggles->m_gather || !wiggles->m_gather->m_dictionary) return;
    // Without clearFirst the entries already on the renderable stay, so calls for several tables
    // can add up.
    if (clearFirst) wiggles->m_pickEntries.clear();
    // Must come before the loop, which only visits m_names: a pick column without a row would get
    // no entry. Rows from earlier gathers remain and are applied as well.
    addNames(wiggles->m_gather->m_dictionary->pickColumns());
    wiggles->m_ringSymbols = m_fillSolid->isChecked();
    for (size_t i = 0; i < m_names.size(); ++i) {
        const int size = Tools_Qt::readIntClamped(m_sizes[i], 7, 3, 25);
        // A name in alwaysShown is drawn even if its box is unticked; the box itself is not
        // altered.
        const bool shown = m_visible[i]->isChecked() || alwaysShown.count(m_names[i]) != 0;
        wiggles->setPickEntry(table, m_names[i], m_pickers[i]->m_color, shown, size);
    }
}

void PickDisplayWidget::applyToTraceWiggles(const std::shared_ptr<PR_Wiggles>& wiggles, bool clearFirst,
                                            const std::set<std::string>& alwaysShown)
{
    applyToWiggles("Trace", wiggles, clearFirst, alwaysShown);
}

}  // namespace Tarnwick
