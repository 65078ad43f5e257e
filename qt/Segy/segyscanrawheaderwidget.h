#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>

class QLineEdit;

namespace Tarnwick {

class Segy;
class SegyDictionary;
class SimpleTableWidget;

// The "Scan header ranges" tab of the SEG-Y map editor: for every byte of
// the trace header, the smallest and largest value found in the first traces
// of the file when the bytes there are read as an 8-, 16- or 32-bit integer or
// a 32-bit IBM or IEEE float. It works on the window's shared file (the range
// tables belong to it and every scan rebuilds them).
class SegyScanRawHeaderWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    SegyScanRawHeaderWidget(std::shared_ptr<Segy> segy, std::shared_ptr<SegyDictionary> dictionary);
    ~SegyScanRawHeaderWidget() override;

    std::shared_ptr<Segy> m_segy;
    std::shared_ptr<SegyDictionary> m_dictionary;
    QLineEdit* m_traceCountEdit = nullptr;
    // "8 bit integer", "16 bit integer", "32 bit integer", "32 bit float, IBM
    // format", "32 bit float, IEEE format", in this order.
    SimpleTableWidget* m_tables[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};

public Q_SLOTS:
    // "Number of traces" read as 100 .. 1,000,000,000 (100000 for text that
    // is not a number, written back), then the scan and the five tables.
    void scan();
};

}  // namespace Tarnwick
