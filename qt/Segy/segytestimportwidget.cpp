#include "qt/Segy/segytestimportwidget.h"

#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"

namespace Tarnwick {

SegyTestImportWidget::SegyTestImportWidget(std::shared_ptr<Segy> segy, std::shared_ptr<SegyDictionary> dictionary)
    : m_segy(std::move(segy)), m_dictionary(std::move(dictionary))
{
    setObjectName("SegyTestImportWidget");
}

SegyTestImportWidget::~SegyTestImportWidget() = default;

}  // namespace Tarnwick
