#pragma once

#include <QWidget>

#include <memory>

namespace Tarnwick {

class Segy;
class SegyDictionary;

// The geometry parser page of the SEG-Y map editor, the window's
// "Neural network test" tab when it is built with its flag set. This build
// holds its page only.
// It works on the window's shared file and header map.
class SegyWidget_GeometryParser : public QWidget {
    Q_OBJECT
public:
    SegyWidget_GeometryParser(std::shared_ptr<Segy> segy, std::shared_ptr<SegyDictionary> dictionary);
    ~SegyWidget_GeometryParser() override;

    std::shared_ptr<Segy> m_segy;
    std::shared_ptr<SegyDictionary> m_dictionary;

Q_SIGNALS:
    void parsersChanged();
    void filesChanged();

public Q_SLOTS:
    // The window opened another file.
    void handleNewSegyFile();
};

}  // namespace Tarnwick
