/*
 * Shows a shared SEG-Y header dictionary as a hand-placed grid of controls and keeps the grid, the
 * dictionary and its file in step. updateWidgets copies the entries into the rows and remembers
 * what each row then shows; getInfoFromWidgets compares the rows with that memory and writes back
 * the fields that differ. A change emits modified(), which the editor answers by saving, and then
 * the grid is refilled. The flag m_updating is set while code moves the controls, so that their
 * signals are not taken for user edits. Code that changes the dictionary directly must call
 * updateWidgets afterwards.
 */
#include "qt/Segy/segydictionaryeditorwidget.h"

#include "data/Gather/gather.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/utilities.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_path.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

const QStringList kTables = {"Shot", "Station", "Trace", "None", "Scalar"};
// Suggestions only: the column combo is editable, so an entry may carry a name that is not in this
// list.
const QStringList kColumns = {"Easting",   "Northing",  "Elevation",   "Sensor",          "WaterDepth",
                              "Depth",     "Uphole",    "LineNumber",  "PointNumber",     "PointIndex",
                              "Pick_User", "CdpX",      "CdpY",        "ElevationScalar", "CoordinateScalar",
                              "Inline",    "Crossline"};
// Runs parallel to kDiskTypes: the combo's index picks the stored code, so "Int8" at index 2 is
// stored as 8. Reordering one list without the other changes what existing choices mean.
const QStringList kDiskTypeNames = {"Int32", "Int16", "Int8", "Float_IBM", "Float_IEEE"};
// Parallel to kDatabaseTypes in the same way: "Int64" at index 1 is stored as 3.
const QStringList kDatabaseTypeNames = {"Int32", "Int64", "Float64"};
// Here the index itself is the stored value: m_conversionMethod selects the item and is written
// back from the item's index. The order must therefore follow the SegyConversion values.
const QStringList kOperations = {"None", "Coordinate", "Elevation", "Time", "Remainder", "Divide"};

constexpr int kLeastRows = 50;
// Must equal the size of the m_valueLabels array, which ensureRows fills in full and placeWidgets
// walks by this count.
constexpr int kValueColumns = 5;

// The index of `code` among the codes, -1 when absent.
template <size_t N>
int indexOfCode(const int32_t (&codes)[N], int32_t code)
{
    for (size_t i = 0; i < N; ++i)
        if (codes[i] == code) return static_cast<int>(i);
    // Callers test for -1 and then leave the combo as it is, so a code without a choice is not
    // replaced by a wrong one.
    return -1;
}

}  // namespace

// ---- status button ---------------------------------------------------------------------

SegyMapStatusButton::SegyMapStatusButton(int index, QWidget* parent) : QPushButton(parent), m_index(index)
{
    connect(this, &QPushButton::pressed, this, &SegyMapStatusButton::handleClicked);
}

// The index is set at construction and stays right because grid rows are added at the end and are
// not removed or reordered.
void SegyMapStatusButton::handleClicked() { Q_EMIT clicked(m_index); }

// ---- entry grid ---------------------------------------------------------------------------

SegyMapWidgets::SegyMapWidgets(std::shared_ptr<Segy> segy, std::shared_ptr<SegyDictionary> dictionary)
    : m_entryIcon(":Images/33.png"),
      m_addIcon(":Images/Add.png"),
      m_segy(std::move(segy)),
      m_dictionary(std::move(dictionary))
{
    setObjectName("SegyMapWidgets");
    // The order matters: captions 0 to 6 belong to the controls and 7 to 11 to the trace values.
    // Both placeWidgets and showValues reach the value captions as 7 + k.
    for (const char* caption : {"Table", "Column", "Byte position", "Type on disk", "Database", "Operation", "Scalar"}) {
        ColorLabel* label = ColorLabel::create(caption);
        label->setParent(this);
        m_captions.append(label);
    }
    for (int k = 1; k <= kValueColumns; ++k) {
        auto* label = new ColorLabel(QString("Trace #%1 value").arg(k), this);
        label->setAlignment(Qt::AlignCenter);
        m_captions.append(label);
    }
    setMinimumSize(1900, 800);
    // Captions and rows must exist before placeWidgets, which measures caption 7 and row 0.
    // m_updating starts out true, so edit signals raised during construction are ignored until
    // updateWidgets clears it.
    ensureRows(kLeastRows);
    placeWidgets();
    updateWidgets();
}

SegyMapWidgets::~SegyMapWidgets() = default;

ComboStringList* SegyMapWidgets::addCombo(const QStringList& items, bool editable)
{
    auto* combo = new ComboStringList(this);
    combo->setEditable(editable);
    // The items are filled in before the signals are connected, so filling does not reach the edit
    // handlers.
    combo->setStrings(items);
    connect(combo, &ComboStringList::currentChanged, this, &SegyMapWidgets::handleEdits);
    // Text typed into an editable combo arrives here at every keystroke, so a column name is taken
    // while it is being typed, unlike the line edits, which wait for the edit to finish.
    connect(combo, &QComboBox::editTextChanged, this, &SegyMapWidgets::handleComboEdit);
    return combo;
}

void SegyMapWidgets::ensureRows(int rows)
{
    // The grid only grows. Rows left over after entries are removed stay allocated, and
    // updateWidgets hides them.
    if (rows <= m_rowCount) return;
    for (int r = m_rowCount; r < rows; ++r) {
        auto* button = new SegyMapStatusButton(r, this);
        connect(button, qOverload<int>(&SegyMapStatusButton::clicked), this, &SegyMapWidgets::handleStatusButton);
        m_statusButtons.append(button);
        m_statusIsAdd.append(true);
        m_tableCombos.append(addCombo(kTables, false));
        m_columnCombos.append(addCombo(kColumns, true));
        // Created ahead of the byte edit because that edit's upper limit depends on the type
        // chosen in this combo.
        ComboStringList* diskType = addCombo(kDiskTypeNames, false);
        // A typed value is taken when its edit is finished: Return, or the
        // focus leaving it (Tab, a click elsewhere).
        // A byte or scalar that does not read, or lies outside its range,
        // is refused under its caption and the entry keeps its own. A field
        // ends within the trace header: its last byte is at most byte 240.
        constexpr int32_t kHeaderBytes = SegyDictionaryEntry::kTraceHeaderBytes;
        auto* byteEdit = new QLineEdit("1", this);
        checkCountOnAccept(byteEdit, QStringLiteral("Byte position"), 1, kHeaderBytes);
        checkAtMostOnAccept(
            byteEdit, QStringLiteral("Byte position"),
            [diskType] {
                // The clamp covers a combo without a selection, whose index is -1; it then counts
                // as the first type.
                const int index = std::clamp(diskType->currentIndex(), 0, 4);
                // The last start byte at which the field still fits. A two-byte type in the
                // 240-byte header gives 240 + 1 - 2 = 239, so the field covers bytes 239 and 240.
                return kHeaderBytes + 1 - SegyDictionaryEntry::byteWidth(kDiskTypes[index]);
            },
            QStringLiteral("a field of its type on disk ends within byte %1").arg(kHeaderBytes));
        connect(byteEdit, &QLineEdit::editingFinished, this, &SegyMapWidgets::handleEdits);
        m_byteEdits.append(byteEdit);
        m_diskTypeCombos.append(diskType);
        m_databaseCombos.append(addCombo(kDatabaseTypeNames, false));
        m_operationCombos.append(addCombo(kOperations, false));
        auto* scalarEdit = new QLineEdit("10000", this);
        checkCountOnAccept(scalarEdit, QStringLiteral("Scalar"), 1, 10000000);
        connect(scalarEdit, &QLineEdit::editingFinished, this, &SegyMapWidgets::handleEdits);
        m_scalarEdits.append(scalarEdit);
        for (auto& column : m_valueLabels) {
            auto* label = new QLabel(" ", this);
            label->setAlignment(Qt::AlignCenter);
            column.append(label);
        }
    }
    // The first call comes from the constructor, which places the widgets itself. Later growth has
    // to place the new rows here, since they have no geometry yet.
    const bool placedBefore = m_rowCount > 0;
    m_rowCount = rows;
    if (placedBefore) placeWidgets();
}

void SegyMapWidgets::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeWidgets();
}

void SegyMapWidgets::placeWidgets()
{
    std::cout << "SegyMapWidgets::placeWidgets()" << std::endl;
    if (m_rowCount == 0) return;
    // Row 0 stands for all rows: its size hints set the row height and the column widths, which
    // keeps the columns aligned.
    const int h = std::max(12, m_tableCombos[0]->sizeHint().height());
    const int pitch = h + 3;
    const int valueWidth = m_captions[7]->sizeHint().width() + 12;
    const QList<QWidget*> first = {m_statusButtons[0],  m_tableCombos[0],    m_columnCombos[0],
                                   m_byteEdits[0],      m_diskTypeCombos[0], m_databaseCombos[0],
                                   m_operationCombos[0], m_scalarEdits[0]};
    // x and w get 13 columns: the eight controls from the button to the scalar, then the five
    // trace values. The captions skip the button column, so caption c uses column c + 1; caption
    // 7, the first trace value, sits over column 8.
    std::vector<int> x;
    std::vector<int> w;
    int at = 0;
    for (QWidget* control : first) {
        x.push_back(at);
        w.push_back(control->sizeHint().width());
        at += w.back() + 3;
    }
    for (int k = 0; k < kValueColumns; ++k) {
        x.push_back(at);
        w.push_back(valueWidth);
        at += valueWidth + 3;
    }
    // Captions over every column but the buttons'.
    for (int c = 0; c < m_captions.size(); ++c) m_captions[c]->setGeometry(x[size_t(c) + 1], 0, w[size_t(c) + 1], h);
    for (int r = 0; r < m_rowCount; ++r) {
        const int y = (r + 1) * pitch;
        const QList<QWidget*> row = {m_statusButtons[r],  m_tableCombos[r],    m_columnCombos[r],
                                     m_byteEdits[r],      m_diskTypeCombos[r], m_databaseCombos[r],
                                     m_operationCombos[r], m_scalarEdits[r]};
        for (int c = 0; c < row.size(); ++c) row[c]->setGeometry(x[size_t(c)], y, w[size_t(c)], h);
        for (int k = 0; k < kValueColumns; ++k)
            m_valueLabels[k][r]->setGeometry(x[size_t(row.size() + k)], y, w[size_t(row.size() + k)], h);
    }
    // The grid sits in a scroll area, and this minimum makes it tall enough to scroll to the last
    // row. Calling it from a resize settles, because the same row count and size hints give the
    // same minimum again.
    setMinimumSize(1900, pitch * m_rowCount + 40);
}

void SegyMapWidgets::updateWidgets()
{
    // Blocks getInfoFromWidgets during the refill; otherwise the first control set would be read
    // back as an edit while later rows still show old values.
    m_updating = true;
    const int n = m_dictionary ? m_dictionary->entryCount() : 0;
    std::cout << "SegyMapWidgets::updateWidgets() numEntries " << n << std::endl;
    // One row more than the entries, for the add button: 50 entries need 51 rows.
    ensureRows(std::max(kLeastRows, n + 1));

    for (int r = 0; r < m_rowCount; ++r) {
        m_statusButtons[r]->setVisible(r <= n);
        const bool entry = r < n;
        // The table combo speaks for its whole row, whose controls are shown and hidden together.
        // isVisibleTo is used because isVisible is false for every control until the window itself
        // is shown.
        if (m_tableCombos[r]->isVisibleTo(this) == entry) continue;
        for (QWidget* w : std::initializer_list<QWidget*>{m_tableCombos[r], m_columnCombos[r], m_byteEdits[r],
                                                          m_diskTypeCombos[r], m_databaseCombos[r],
                                                          m_operationCombos[r], m_scalarEdits[r]})
            w->setVisible(entry);
        for (auto& column : m_valueLabels) column[r]->setVisible(entry);
    }
    // Controls that already show the value are left alone: a refill runs
    // after every edit.
    const auto setText = [](QLineEdit* edit, const QString& text) {
        if (edit->text() != text) edit->setText(text);
    };
    const auto select = [](ComboStringList* combo, const std::string& text) {
        const QString wanted = QString::fromStdString(text);
        if (combo->currentText().compare(wanted, Qt::CaseInsensitive) != 0) combo->selectText(wanted);
    };
    const auto setIndex = [](ComboStringList* combo, int index) {
        if (combo->currentIndex() != index) combo->setCurrentIndex(index);
    };
    for (int i = 0; i < n; ++i) {
        const std::shared_ptr<SegyDictionaryEntry>& e = m_dictionary->entries()[static_cast<size_t>(i)];
        if (m_statusIsAdd[i]) {
            m_statusButtons[i]->setIcon(m_entryIcon);
            m_statusIsAdd[i] = false;
        }
        select(m_tableCombos[i], e->m_table);
        select(m_columnCombos[i], e->m_column);
        // The dictionary counts bytes from 0, the grid from 1: offset 156 is shown as 157.
        setText(m_byteEdits[i], QString::number(e->m_byteOffset + 1));
        if (e->m_conversionMethod >= 0 && e->m_conversionMethod < kOperations.size())
            setIndex(m_operationCombos[i], e->m_conversionMethod);
        // Just these two operations use the scalar. For the others the edit is disabled and reads
        // "unused"; getInfoFromWidgets later relies on that disabled state to know that the text
        // is not a number.
        const bool scaled = e->m_conversionMethod == SegyConversion::Remainder ||
                            e->m_conversionMethod == SegyConversion::Divide;
        m_scalarEdits[i]->setEnabled(scaled);
        setText(m_scalarEdits[i], scaled ? QString::number(e->m_conversionScalar) : QString("unused"));
        const int database = indexOfCode(kDatabaseTypes, e->m_databaseType);
        // An unknown code leaves the combo at whatever it showed before. The snapshot taken below
        // records that same index, so it is not read back as an edit.
        if (database >= 0) setIndex(m_databaseCombos[i], database);
        const int disk = indexOfCode(kDiskTypes, e->m_headerType);
        if (disk >= 0) setIndex(m_diskTypeCombos[i], disk);
    }
    // Taken from the controls after all of them are set, not from the entries, so it holds what is
    // really displayed. This is what makes a value that a control cannot show compare as
    // unchanged.
    m_shown.clear();
    for (int i = 0; i < n; ++i) m_shown.append(shownIn(i));
    m_statusButtons[n]->setIcon(m_addIcon);
    m_statusIsAdd[n] = true;
    std::cout << "SegyMapWidgets::updateWidgets() done " << n << std::endl;
    m_filledEntries = n;
    // Cleared before the trace values are shown, as those go into labels and raise no edit
    // signals.
    m_updating = false;
    // The value labels of the entries are emptied unless the file fills them.
    if (!showValues())
        for (int i = 0; i < n; ++i)
            for (auto& column : m_valueLabels) column[i]->setText(" ");
}

bool SegyMapWidgets::showValues()
{
    if (!m_segy || !m_dictionary || !m_segy->valid() || !m_segy->path().valid() || m_segy->traceCount() < 5)
        return false;
    // Six traces are requested from here, so the start is at most the trace count minus 6: 94 for
    // a file of 100 traces. A file of five gives -1, which the next line raises to 0.
    int64_t first = std::min<int64_t>(m_firstTrace, m_segy->traceCount() - 6);
    first = std::max<int64_t>(first, 0);
    // Trace numbers are shown counting from 1, so a start of 0 labels the columns 1 to 5.
    for (int k = 0; k < kValueColumns; ++k)
        label_setText_blue(m_captions[7 + k], QString::fromStdString(int_to_text_grouped(first + 1 + k)));

    auto gather = std::make_shared<Gather>();
    m_segy->readGather(gather, m_dictionary, false, true, first, 6);
    // The gather may hold fewer traces than there are columns; the columns beyond them are blanked
    // below.
    const int traces = std::min(kValueColumns, static_cast<int>(gather->traceCount()));
    const int n = std::min(m_dictionary->entryCount(), m_rowCount);
    for (int i = 0; i < n; ++i) {
        const std::shared_ptr<SegyDictionaryEntry>& e = m_dictionary->entries()[static_cast<size_t>(i)];
        // Header values are looked up by a slot of the gather's own dictionary, which is not the
        // entry's index in the SEG-Y map.
        const int32_t slot = gather->m_dictionary->addEntry(e->m_table, e->m_column, e->m_databaseType);
        const bool whole = e->m_databaseType == SegyType::Int32 || e->m_databaseType == SegyType::Int64;
        for (int k = 0; k < kValueColumns; ++k) {
            if (k >= traces) {
                m_valueLabels[k][i]->setText(" ");
                continue;
            }
            const double value = gather->getTrace(k, false)->getHeader(slot);
            // Integers are printed in full, since six significant digits would turn 1234567 into
            // 1.23457e+06.
            m_valueLabels[k][i]->setText(whole ? QString::number(std::llround(value)) : QString::number(value, 'g', 6));
        }
    }
    return true;
}

bool SegyMapWidgets::RowShown::operator==(const RowShown& other) const
{
    return table == other.table && column == other.column && byte == other.byte && scalar == other.scalar &&
           disk == other.disk && database == other.database && operation == other.operation;
}

SegyMapWidgets::RowShown SegyMapWidgets::shownIn(int row) const
{
    RowShown shown;
    shown.table = m_tableCombos[row]->currentText();
    shown.column = m_columnCombos[row]->currentText();
    shown.byte = m_byteEdits[row]->text();
    shown.scalar = m_scalarEdits[row]->text();
    shown.disk = m_diskTypeCombos[row]->currentIndex();
    shown.database = m_databaseCombos[row]->currentIndex();
    shown.operation = m_operationCombos[row]->currentIndex();
    return shown;
}

void SegyMapWidgets::getInfoFromWidgets(bool emitModified)
{
    // Ignores the signals raised by a refill, by a value being put back or by the construction of
    // the grid.
    if (m_updating || !m_dictionary) return;
    const int n = m_dictionary->entryCount();
    std::cout << "SegyMapWidgets::getInfoFromWidgets() numEntries " << n << std::endl;
    // Only the rows the last refill filled stand for entries.
    const int rows = std::min({n, m_filledEntries, m_rowCount, static_cast<int>(m_shown.size())});
    bool changed = false;
    for (int i = 0; i < rows; ++i) {
        const std::shared_ptr<SegyDictionaryEntry>& e = m_dictionary->entries()[static_cast<size_t>(i)];
        const RowShown& was = m_shown[i];
        // Refused texts are put back before `now` is read below, so a refused edit on its own
        // compares as unchanged and is not saved.
        refuseUnread(m_byteEdits[i], shownIn(i).byte != was.byte, was.byte);
        // A wider type on disk must still end within the trace header.
        if (shownIn(i).disk != was.disk) {
            m_updating = true;
            // The byte edit is checked again against the new type's limit. Changing a field at
            // byte 239 from Int16 to Int32 lowers the limit to 237, so the type goes back to Int16
            // and the byte stays.
            if (!fieldsAccepted(m_byteEdits[i])) m_diskTypeCombos[i]->setCurrentIndex(was.disk);
            m_updating = false;
        }
        // A disabled edit is skipped: its "unused" would not read as a number.
        refuseUnread(m_scalarEdits[i], m_scalarEdits[i]->isEnabled() && shownIn(i).scalar != was.scalar, was.scalar);
        const RowShown now = shownIn(i);
        if (now == was) continue;
        // A comma would split the dictionary file's line: the column stays.
        if (now.column.contains(',')) {
            m_updating = true;
            m_columnCombos[i]->setEditText(QString::fromStdString(e->m_column));
            m_columnCombos[i]->selectText(QString::fromStdString(e->m_column));
            m_updating = false;
            // Other changes in the row are still taken. `now` keeps the text with the comma, but
            // the column is stored only in the branch below.
            if (shownIn(i) == was) continue;
        } else if (now.column != was.column) {
            e->m_column = now.column.toStdString();
        }
        e->m_changed = true;
        changed = true;
        if (now.table != was.table) e->m_table = now.table.toStdString();
        // Back to counting from 0: a typed 157 is stored as offset 156.
        if (now.byte != was.byte) e->m_byteOffset = static_cast<int32_t>(acceptedCount(m_byteEdits[i])) - 1;
        // A combo without a selection gives -1, which is stored as 0, "None".
        if (now.operation != was.operation) e->m_conversionMethod = std::max(0, now.operation);
        if (now.database != was.database) e->m_databaseType = kDatabaseTypes[std::clamp(now.database, 0, 2)];
        if (now.disk != was.disk) e->m_headerType = kDiskTypes[std::clamp(now.disk, 0, 4)];
        // The scalar as typed; an operation changed to one without a scalar
        // stores 1 (its edit shows "unused"). A scalar the user left alone
        // keeps what was read, whatever else of the row changed.
        const bool scaled = e->m_conversionMethod == SegyConversion::Remainder ||
                            e->m_conversionMethod == SegyConversion::Divide;
        // Divide to None stores 1. None to Divide also stores 1, because the edit was still
        // disabled and held no number. Remainder to Divide keeps the scalar, because its edit was
        // already in use.
        if (!scaled && now.operation != was.operation)
            e->m_conversionScalar = 1;
        else if (scaled && now.scalar != was.scalar)
            e->m_conversionScalar = static_cast<int32_t>(acceptedCount(m_scalarEdits[i]));
        else if (scaled && now.operation != was.operation && !m_scalarEdits[i]->isEnabled())
            e->m_conversionScalar = 1;
    }
    // An edit finished without a change (the focus passing through) writes
    // nothing.
    if (emitModified && changed) {
        // The editor saves in answer to this signal, before the refill. The refill then renews
        // m_shown, so the next comparison starts from the values just stored; a caller that passes
        // false has to refill itself.
        Q_EMIT modified();
        updateWidgets();
    }
}

void SegyMapWidgets::refuseUnread(QLineEdit* edit, bool changed, const QString& kept)
{
    // A text the user did not change is not checked, so a value read from a file is not refused
    // just because the focus passed through it.
    if (!changed) return;
    // No edit is taken while the refusal is told (its message moves the
    // focus, which finishes the edit again).
    m_updating = true;
    if (!fieldsAccepted(edit)) edit->setText(kept);
    m_updating = false;
}

// The handlers do not know which control sent the signal; the comparison with m_shown finds the
// row and the field.
void SegyMapWidgets::handleEdits() { getInfoFromWidgets(true); }

void SegyMapWidgets::handleComboEdit(const QString&) { getInfoFromWidgets(true); }

void SegyMapWidgets::handleStatusButton(int row)
{
    if (!m_dictionary) return;
    // Pending edits are taken while the rows still match the entries, since removing an entry
    // shifts those after it. No signal is asked for, as the one below covers these edits too.
    getInfoFromWidgets(false);
    // The button in the row after the last entry adds; the buttons above it remove their own
    // entry. Buttons further down are hidden.
    if (row == m_dictionary->entryCount())
        m_dictionary->addEntry("None", "None", 0, SegyType::Int32, SegyType::Int32, 1, SegyConversion::None);
    else
        m_dictionary->removeEntry(row);
    Q_EMIT modified();
    updateWidgets();
}

// ---- editor --------------------------------------------------------------------------------

SegyDictionaryEditorWidget::SegyDictionaryEditorWidget(std::shared_ptr<Segy> segy,
                                                       std::shared_ptr<SegyDictionary> dictionary)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_segy(std::move(segy)), m_dictionary(std::move(dictionary))
{
    setObjectName("SegyDictionaryEditorWidget");
    BoxLayoutWidget* tools = addHBoxLayoutWidget(0, 3, 3);
    tools->addToolButton(QIcon(":Images/Open file.png"), "Open", 0, this, SLOT(open()));
    tools->addToolButton(QIcon(":Images/Save.png"), "Save", 0, this, SLOT(handleSaveButton()));
    tools->addToolButton(QIcon(":Images/Save as.png"), "Save as", 0, this, SLOT(saveAs()));
    tools->addToolButton(QIcon(":Images/Document.png"), "New map - default prestack entries", 0, this,
                         SLOT(newMap_Prestack()));
    tools->addToolButton(QIcon(":Images/Document.png"), "New map - default stack or velocity volume entries", 0,
                         this, SLOT(newMap_Stack()));
    tools->addSpacing(50);
    tools->addPushButton("Add time entries", 0, this, SLOT(add_time_entries()));
    m_fileLabel = tools->addColorLabel("", 10, Qt::AlignCenter);
    Tools_Qt::adjustFontSize(m_fileLabel, 2, false);

    // The grid gets the same dictionary object as the editor, so save() writes what the grid has
    // just changed without any copying between them.
    m_mapWidgets = new SegyMapWidgets(m_segy, m_dictionary);
    auto* scroll = new QScrollArea;
    // The scroll area takes ownership of the grid.
    scroll->setWidget(m_mapWidgets);
    addWidget(scroll, 10);
    // Every change the grid reports goes straight to save(). Methods that change the dictionary
    // without the grid do their own writing.
    connect(m_mapWidgets, &SegyMapWidgets::modified, this, &SegyDictionaryEditorWidget::save);
}

SegyDictionaryEditorWidget::~SegyDictionaryEditorWidget() = default;

void SegyDictionaryEditorWidget::open()
{
    const QString name = Tools_Path::getOpenFileName(this, "Select dictionary file",
                                                     QString("Dictionaries (*.%1)").arg("segy_csv"));
    // A cancelled dialog ends here, before the current map or its file name is touched.
    if (name.size() <= 1) return;
    label_setText_blue(m_fileLabel, name);
    m_file = VelmoraAppData::root_path_of(name.toStdString());
    m_unsaved = false;
    // Only a failed read that also sets m_refusedWhole drops the file name. After any other
    // failure the name stays, and later edits are saved to that file.
    if (!m_dictionary->readFile(m_file) && !m_dictionary->m_refusedWhole.empty()) {
        // The dictionary is left empty: no edit may save it over that file.
        m_file = RootPath();
        m_fileLabel->clear();
        AskUser::instance().critical(this, QStringLiteral("Open dictionary"),
                                     QString::fromStdString(m_dictionary->m_refusal));
    }
    // Runs after a refusal as well, so that the grid shows the emptied dictionary.
    m_mapWidgets->updateWidgets();
}

void SegyDictionaryEditorWidget::save()
{
    // Without a file the map stays in memory only, until "Save" or "Save
    // as" names one (or the window asks before closing).
    if (!m_file.valid()) {
        m_unsaved = true;
        return;
    }
    // The path is copied once, so the file that run is told about and the file the lambda writes
    // are the same.
    const RootPath path = m_file;
    m_unsaved = !m_save.run(this, path, [this, &path] { return m_dictionary->writeFile(path); });
}

void SegyDictionaryEditorWidget::handleSaveButton()
{
    if (!m_file.valid()) saveAs();
    else save();
}

QString SegyDictionaryEditorWidget::saveUnsavedEdits()
{
    // A value still being typed when the window closes is taken (and saved)
    // as if its edit had been finished.
    m_mapWidgets->getInfoFromWidgets(true);
    if (!m_unsaved) return QString();
    if (!m_file.valid()) {
        // An emptied map loses nothing.
        const int32_t count = m_dictionary->entryCount();
        if (count == 0) return QString();
        // One entry reads "The header map's entry has never been saved to a file."; three read
        // "The header map's 3 entries have never been saved to a file."
        return QStringLiteral("The header map's %1 %2 never been saved to a file.")
            .arg(count == 1 ? QStringLiteral("entry") : QString::number(count) + QStringLiteral(" entries"),
                 count == 1 ? QStringLiteral("has") : QStringLiteral("have"));
    }
    // One more try for a save that failed earlier. An empty answer means that nothing is left
    // unsaved.
    save();
    return m_unsaved ? m_save.failureText() : QString();
}

void SegyDictionaryEditorWidget::saveAs()
{
    QString name = Tools_Path::getSaveFileName(this, "Name of new dictionary file", "segy_csv");
    if (name.isEmpty()) return;
    name = Tools_Qt::withExtension(name, "segy_csv");
    m_fileLabel->setText(name);
    // The map moves to the new file even if the write below fails; it then counts as unsaved, and
    // the next change tries the new file again.
    m_file = VelmoraAppData::root_path_of(name.toStdString());
    m_unsaved = !userSaveLanded(this, m_file, m_dictionary->writeFile(m_file));
}

QString SegyDictionaryEditorWidget::askNewMapName()
{
    const QString name = Tools_Path::getSaveFileName(this, "Name of new dictionary file", "segy_csv");
    if (name.isEmpty()) return name;
    return Tools_Qt::withExtension(name, "segy_csv");
}

void SegyDictionaryEditorWidget::newMap(bool prestack)
{
    // Asked before anything is cleared, so that cancelling leaves the current map and its file as
    // they were.
    const QString name = askNewMapName();
    if (name.isEmpty()) return;
    label_setText_blue(m_fileLabel, name);
    m_file = VelmoraAppData::root_path_of(name.toStdString());
    // The shared dictionary is emptied and refilled in place rather than replaced, because the
    // grid holds the same object.
    m_dictionary->clear();
    if (prestack) m_dictionary->defaultPrestack();
    else m_dictionary->defaultStack();
    // Written here because neither the defaults nor the refill emits modified().
    m_unsaved = !userSaveLanded(this, m_file, m_dictionary->writeFile(m_file));
    m_mapWidgets->updateWidgets();
}

void SegyDictionaryEditorWidget::newMap_Prestack() { newMap(true); }

void SegyDictionaryEditorWidget::newMap_Stack() { newMap(false); }

void SegyDictionaryEditorWidget::add_time_entries()
{
    // Byte positions counted from 1, as the grid shows them. The five fields take two bytes each
    // and follow one another, from 157 up to byte 166.
    const std::pair<const char*, int32_t> entries[] = {
        {"Year", 157}, {"DayOfYear", 159}, {"Hour", 161}, {"Minute", 163}, {"Second", 165}};
    // The dictionary counts from 0, so Year at 157 is stored with offset 156. The values are read
    // as Int16 and kept as Int32, without conversion.
    for (const auto& [column, byte] : entries)
        m_dictionary->addEntry("Trace", column, byte - 1, SegyType::Int16, SegyType::Int32, 1, SegyConversion::None);
    m_mapWidgets->updateWidgets();
    // The entries were added behind the grid's back and the refill raises no modified(), so the
    // save has to be called here.
    save();
}

// Refills the grid from the dictionary and writes nothing, so it also suits a change made
// elsewhere, such as another trace file.
void SegyDictionaryEditorWidget::handleFileNameChanged() { m_mapWidgets->updateWidgets(); }

}  // namespace Tarnwick
