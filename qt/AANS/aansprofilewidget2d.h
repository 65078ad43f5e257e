#pragma once

#include <QWidget>

#include <memory>
#include <string>

namespace Tarnwick {

class AANS_Model;
class Program_Merge;

// The AANS model under the shots or the stations, one column per point (the
// "Shot Profile" and "Station Profile" tabs). This build shows its title
// only.
class AANSProfileWidget2D : public QWidget {
    Q_OBJECT
public:
    AANSProfileWidget2D(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<AANS_Model>& model,
                        const std::string& modelName, const std::string& tableName);
    ~AANSProfileWidget2D() override;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<AANS_Model> m_model;
    std::string m_modelName;
    std::string m_tableName;
};

}  // namespace Tarnwick
