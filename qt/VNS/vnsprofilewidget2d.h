#pragma once

#include "qt/AANS/aansprofilewidget2d.h"

#include <QSplitter>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;

namespace Tarnwick {

class ComboStringList;
class MouseMoveUIH;
class Painter_HorizontalWidgets;
class PR_VNS_Table_Profile;
class Program_Merge;
class TomoVNS;
class UIH;
struct VNSProfileWidget2D_Profile;

// The AANS model under the shots or the stations, one column per point (the
// "Shot Profile" and "Station Profile" tabs): two stacked sections with
// their own attributes over one horizontal axis, ordered by two sort
// columns. Nothing is read until "Reload table profile data".
class VNSProfileWidget2D : public QSplitter {
    Q_OBJECT
public:
    VNSProfileWidget2D(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<TomoVNS>& model,
                        const std::string& modelName, const std::string& tableName);
    ~VNSProfileWidget2D() override;

    static constexpr int kRows = 2;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<TomoVNS> m_model;
    std::string m_modelName;
    std::string m_tableName;
    std::shared_ptr<Table> m_table;
    std::map<std::string, std::shared_ptr<Array_Float_2D>> m_arrays;
    std::vector<std::string> m_attributes;
    ComboStringList* m_primary = nullptr;
    ComboStringList* m_secondary = nullptr;
    Painter_HorizontalWidgets* m_plots = nullptr;
    ComboStringList* m_attribute[kRows] = {};
    QCheckBox* m_showNodes[kRows] = {};
    QCheckBox* m_waterBottom[kRows] = {};
    QCheckBox* m_gridLines[kRows] = {};
    QCheckBox* m_logScale[kRows] = {};
    std::shared_ptr<VNSProfileWidget2D_Profile> m_profiles[kRows];
    std::shared_ptr<PR_VNS_Table_Profile> m_renderables[kRows];
    std::shared_ptr<MouseMoveUIH> m_mouseMove;

public Q_SLOTS:
    void reload_table_data();
    void reload();
    void reloadCombo();
    void handleUIH_MouseMove(UIH* handler);
};

}  // namespace Tarnwick
