#include "qt/Segy/segywidget_gridanalysis.h"

#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"

namespace Tarnwick {

SegyWidget_GridAnalysis::SegyWidget_GridAnalysis(std::shared_ptr<Segy> segy, std::shared_ptr<SegyDictionary> dictionary)
    : m_segy(std::move(segy)), m_dictionary(std::move(dictionary))
{
    setObjectName("SegyWidget_GridAnalysis");
}

SegyWidget_GridAnalysis::~SegyWidget_GridAnalysis() = default;

}  // namespace Tarnwick
