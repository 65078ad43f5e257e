#pragma once

#include <QWidget>

#include <memory>

namespace Tarnwick {

class Segy;
class SegyDictionary;

// The "Trace viewer" tab of the SEG-Y map editor. This build holds its page
// only.
// It works on the window's shared file and header map.
class SegyWidget_GatherView : public QWidget {
    Q_OBJECT
public:
    SegyWidget_GatherView(std::shared_ptr<Segy> segy, std::shared_ptr<SegyDictionary> dictionary);
    ~SegyWidget_GatherView() override;

    std::shared_ptr<Segy> m_segy;
    std::shared_ptr<SegyDictionary> m_dictionary;

public Q_SLOTS:
    // The window opened another file.
    void handleNewSegy();
};

}  // namespace Tarnwick
