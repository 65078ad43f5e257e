#include "qt/Segy/segywidgetgeometryparser.h"

#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"

namespace Tarnwick {

SegyWidget_GeometryParser::SegyWidget_GeometryParser(std::shared_ptr<Segy> segy, std::shared_ptr<SegyDictionary> dictionary)
    : m_segy(std::move(segy)), m_dictionary(std::move(dictionary))
{
    setObjectName("SegyWidget_GeometryParser");
}

SegyWidget_GeometryParser::~SegyWidget_GeometryParser() = default;

void SegyWidget_GeometryParser::handleNewSegyFile() {}

}  // namespace Tarnwick
