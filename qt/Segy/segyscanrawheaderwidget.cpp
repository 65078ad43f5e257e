#include "qt/Segy/segyscanrawheaderwidget.h"

#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"

namespace Tarnwick {

SegyScanRawHeaderWidget::SegyScanRawHeaderWidget(std::shared_ptr<Segy> segy, std::shared_ptr<SegyDictionary> dictionary)
    : m_segy(std::move(segy)), m_dictionary(std::move(dictionary))
{
    setObjectName("SegyScanRawHeaderWidget");
}

SegyScanRawHeaderWidget::~SegyScanRawHeaderWidget() = default;

}  // namespace Tarnwick
