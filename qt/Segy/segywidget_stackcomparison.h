#pragma once

#include <QObject>
#include <QSplitter>

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QRadioButton;

namespace Tarnwick {

class ColorLabel;
class Grid3D;
class Segy;
class SegyDictionary;

// One volume row of the stack comparison: its SEG-Y file, the inline and
// crossline grid of its headers, and the row's controls.
class SWSC_Entry : public QObject {
public:
    SWSC_Entry();
    ~SWSC_Entry() override;

    // Opens the file (nothing reported: the row shows the outcome) and scans
    // it: the file name label shows the path in blue, or "Not a valid SEGY
    // file" in red.
    void set_file(const std::string& path, const std::shared_ptr<SegyDictionary>& dictionary);
    // Rebuilds the grid from the open file's headers: the status shows "Grid
    // OK" in green or the grid's message in red (empty without a valid file);
    // "Visible" and "Selected" are enabled only for a valid grid.
    void update_segy(const std::shared_ptr<SegyDictionary>& dictionary);

    bool m_valid = false;
    std::shared_ptr<Segy> m_segy;
    std::shared_ptr<Grid3D> m_grid;
    ColorLabel* m_fileLabel = nullptr;
    ColorLabel* m_statusLabel = nullptr;
    QCheckBox* m_chkVisible = nullptr;
    QRadioButton* m_radSelected = nullptr;
};

// The comparison of up to six post-stack volumes of one survey, read with a
// header dictionary shared with the window that holds it (which may reload
// the dictionary; every scan reads it afresh). Files are given per row and
// scanned by `refresh`. GUI thread only.
class SegyWidget_StackComparison : public QSplitter {
    Q_OBJECT
public:
    explicit SegyWidget_StackComparison(const std::shared_ptr<SegyDictionary>& dictionary);
    ~SegyWidget_StackComparison() override;

    // Entry `index` (0 .. 5; others are ignored) opens the file; nothing is
    // redrawn until `refresh`.
    void set_entry_file(int index, const std::string& path);
    // The dictionary status ("Segy dictionary OK" or "Segy dictionary does
    // not have poststack entries"), then, with `rescan`, every entry scans
    // its open file again.
    void refresh(bool rescan);

    static constexpr int kEntryCount = 6;

    std::shared_ptr<SegyDictionary> m_dictionary;
    std::vector<std::shared_ptr<SWSC_Entry>> m_entries;
    ColorLabel* m_dictionaryStatus = nullptr;

public Q_SLOTS:
    // "Rescan SEGY": refresh with true.
    void rescan();
};

}  // namespace Tarnwick
