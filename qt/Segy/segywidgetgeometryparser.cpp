#include "qt/Segy/segywidgetgeometryparser.h"

#include "data/Refraction/moveouttrenddata.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segy_iterator.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/tools_path.h"
#include "qt/Shared/tools_qt.h"

#include <QLabel>
#include <QSettings>

#include <iostream>

namespace Tarnwick {

SegyWidget_GeometryParser::SegyWidget_GeometryParser(std::shared_ptr<Segy> segy, std::shared_ptr<SegyDictionary> dictionary)
    : m_segy(std::move(segy)), m_dictionary(std::move(dictionary))
{
    setObjectName("SegyWidget_GeometryParser");
    m_fileName = QSettings().value("FileName").toString();
    if (!m_fileName.isEmpty()) loadParseFile();
}

SegyWidget_GeometryParser::~SegyWidget_GeometryParser() = default;

void SegyWidget_GeometryParser::handleNewSegyFile() {}

void SegyWidget_GeometryParser::reloadMapPlot() {}

void SegyWidget_GeometryParser::saveParseFile()
{
    const char* missing = !m_shotParser     ? "m_shotParser"
                          : !m_shotTable    ? "m_shotTable"
                          : !m_segy         ? "m_segy"
                          : !m_dictionary   ? "m_headerMap"
                          : !m_moveoutTrend ? "m_moveoutTrend"
                                            : nullptr;
    if (missing) {
        std::cout << "SegyWidget_GeometryParser::saveParseFile() " << missing << " null" << std::endl;
        return;
    }
    if (m_fileName.isEmpty()) {
        std::cout << "SegyWidget_GeometryParser::saveParseFile() no file name" << std::endl;
        return;
    }
    auto store = std::make_shared<DataStore>();
    auto buffer = std::make_shared<Buffer>(100);
    m_shotParser->save(buffer);
    store->buffer_set("ShotParser", buffer);
    store->table_set("ShotTable", m_shotTable);
    store->moveoutTrend_set("MoveoutTrend", m_moveoutTrend);
    store->value_set("SegyFileName", m_segy->path());
    store->value_set("DictFileName", m_dictionary->fileName());
    store->printContents("", true);
    VelmoraFileSystem::instance().dataStore_save(m_fileName.toStdString(), store);
}

void SegyWidget_GeometryParser::loadParseFile()
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string path = m_fileName.toStdString();
    if (path.empty() || !fs.file_exists(path)) return;
    std::shared_ptr<DataStore> store = fs.dataStore_read(path);
    if (!store) store = std::make_shared<DataStore>();
    store->printContents("", true);
    // The readers report a damaged record once and give an empty grouping.
    m_shotParser = std::make_shared<ShotParser>(store->buffer_get("ShotParser"));
    m_shotTable = store->table_get("ShotTable");
    if (!m_shotTable) m_shotTable = std::make_shared<Table>("Shot", 0);
    m_moveoutTrend = store->moveoutTrend_get("MoveoutTrend");
    if (!m_moveoutTrend) m_moveoutTrend = std::make_shared<MoveoutTrendData>();
    const std::string segyName = store->value_get("SegyFileName", "Error");
    const std::string dictName = store->value_get("DictFileName", "Error");
    if (!m_segy) m_segy = std::make_shared<Segy>();
    m_segy->setFileName(segyName, false);
    if (!m_dictionary) m_dictionary = std::make_shared<SegyDictionary>();
    m_dictionary->readFile(dictName);
    if (m_labelDictionary) label_setText_blue(m_labelDictionary, QString::fromStdString(dictName));
    if (m_labelSegy) label_setText_blue(m_labelSegy, QString::fromStdString(segyName));
    if (m_labelShotCount) label_setText_blue(m_labelShotCount, QString::number(m_shotTable->row_count()));
    reloadMapPlot();
    Q_EMIT filesChanged();
}

void SegyWidget_GeometryParser::saveParse()
{
    const QString name = Tools_Path::getSaveFileName(this, "Name of parsed segy info", QString(), false);
    if (name.isEmpty()) return;
    m_fileName = Tools_Qt::withExtension(name, kExtension);
    saveParseFile();
}

void SegyWidget_GeometryParser::loadParse()
{
    if (m_labelShotCount) m_labelShotCount->clear();
    const QString name =
        Tools_Path::getOpenFileName(this, "Select parsed segy info", QString("Parsed segy info (*.%1)").arg(kExtension));
    if (name.isEmpty()) return;
    m_fileName = name;
    loadParseFile();
}

}  // namespace Tarnwick
