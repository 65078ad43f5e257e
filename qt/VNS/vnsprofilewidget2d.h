#pragma once

#include <QWidget>

#include <memory>
#include <string>

namespace Tarnwick {

class Program_Merge;
class TomoVNS;

// The VNS model under the shots or the stations, one column per point (the
// "Shot profiles" and "Station profiles" tabs). This build shows its title
// only.
class VNSProfileWidget2D : public QWidget {
    Q_OBJECT
public:
    VNSProfileWidget2D(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<TomoVNS>& model,
                       const std::string& modelName, const std::string& tableName);
    ~VNSProfileWidget2D() override;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<TomoVNS> m_model;
    std::string m_modelName;
    std::string m_tableName;

public Q_SLOTS:
    void reload();
};

}  // namespace Tarnwick
