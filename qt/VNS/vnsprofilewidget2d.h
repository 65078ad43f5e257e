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

// The VNS model under the shots or the stations, one column per point (the
// "Shot Profile" and "Station Profile" tabs): two stacked sections with
// their own attributes over one horizontal axis, ordered by two sort
// columns. Nothing is read until "Reload table profile data".
class VNSProfileWidget2D
    : public ProfileWidget2D_Window,
      public ProfileWidget2D_Members<TomoVNS, VNSProfileWidget2D_Profile, PR_VNS_Table_Profile> {
    Q_OBJECT
public:
    VNSProfileWidget2D(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<TomoVNS>& model,
                       const std::string& modelName, const std::string& tableName);
    ~VNSProfileWidget2D() override;

    void reload_table_data() override;
    void reload() override;
    void reloadCombo() override;
    void handleUIH_MouseMove(UIH* handler) override;
};

}  // namespace Tarnwick
