#pragma once

#include <QWidget>

#include <memory>

namespace Tarnwick {

class Segy;
class SegyDictionary;

// The "Grid extract" tab of the SEG-Y map editor: the processing grid of
// the file. This build holds its page only.
// It works on the window's shared file and header map.
class SegyWidget_GridAnalysis : public QWidget {
    Q_OBJECT
public:
    SegyWidget_GridAnalysis(std::shared_ptr<Segy> segy, std::shared_ptr<SegyDictionary> dictionary);
    ~SegyWidget_GridAnalysis() override;

    std::shared_ptr<Segy> m_segy;
    std::shared_ptr<SegyDictionary> m_dictionary;
};

}  // namespace Tarnwick
