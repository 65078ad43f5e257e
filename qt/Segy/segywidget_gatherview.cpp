#include "qt/Segy/segywidget_gatherview.h"

#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"

namespace Tarnwick {

SegyWidget_GatherView::SegyWidget_GatherView(std::shared_ptr<Segy> segy, std::shared_ptr<SegyDictionary> dictionary)
    : m_segy(std::move(segy)), m_dictionary(std::move(dictionary))
{
    setObjectName("SegyWidget_GatherView");
}

SegyWidget_GatherView::~SegyWidget_GatherView() = default;

void SegyWidget_GatherView::handleNewSegy() {}

}  // namespace Tarnwick
