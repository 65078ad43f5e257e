#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class QLabel;

namespace Tarnwick {

class MoveoutTrendData;
class Segy;
class SegyDictionary;
class ShotParser;
class Table;

// The geometry parser page of the SEG-Y map editor, the window's
// "Neural network test" tab when it is built with its flag set.
// It works on the window's shared file and header map, and keeps what a
// parse learned (shot grouping, shot table, moveout trend and the two file
// names) in a parsed-info file, extension "corvistra", named by the Qt
// setting "FileName" at construction.
class SegyWidget_GeometryParser : public QWidget {
    Q_OBJECT
public:
    SegyWidget_GeometryParser(std::shared_ptr<Segy> segy, std::shared_ptr<SegyDictionary> dictionary);
    ~SegyWidget_GeometryParser() override;

    static constexpr const char* kExtension = "corvistra";

    // Writes `m_fileName` (unchanged name) when every part exists; otherwise
    // one line naming the first missing part, or the missing file name.
    void saveParseFile();
    // Reads `m_fileName` when it exists.
    void loadParseFile();

    std::shared_ptr<Segy> m_segy;
    std::shared_ptr<SegyDictionary> m_dictionary;
    std::shared_ptr<ShotParser> m_shotParser;
    std::shared_ptr<Table> m_shotTable;
    std::shared_ptr<MoveoutTrendData> m_moveoutTrend;
    QString m_fileName;
    // Shown when the page has them (null otherwise).
    QLabel* m_labelDictionary = nullptr;
    QLabel* m_labelSegy = nullptr;
    QLabel* m_labelShotCount = nullptr;

Q_SIGNALS:
    void parsersChanged();
    void filesChanged();

public Q_SLOTS:
    // The window opened another file.
    void handleNewSegyFile();
    // Ask for a name ("corvistra" applied), then `saveParseFile`.
    void saveParse();
    // Ask for a parsed-info file, then `loadParseFile`.
    void loadParse();
    void reloadMapPlot();
};

}  // namespace Tarnwick
