#pragma once

#include <QWidget>

#include <memory>

namespace Tarnwick {

class Segy;
class SegyDictionary;

// The "Scan header ranges" tab of the SEG-Y map editor: value ranges of
// every byte window of the trace headers. This build holds its page only.
// It works on the window's shared file and header map.
class SegyScanRawHeaderWidget : public QWidget {
    Q_OBJECT
public:
    SegyScanRawHeaderWidget(std::shared_ptr<Segy> segy, std::shared_ptr<SegyDictionary> dictionary);
    ~SegyScanRawHeaderWidget() override;

    std::shared_ptr<Segy> m_segy;
    std::shared_ptr<SegyDictionary> m_dictionary;
};

}  // namespace Tarnwick
