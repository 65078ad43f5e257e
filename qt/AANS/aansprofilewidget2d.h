#pragma once

#include "data/Shared/array_velmora.h"
#include "data/Shared/table.h"

#include <QSplitter>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;

namespace Tarnwick {

class AANS_Model;
class ComboStringList;
class MouseMoveUIH;
class Painter_HorizontalWidgets;
class PR_AANS_Table_Profile;
class Program_Merge;
class UIH;
struct AANSProfileWidget2D_Profile;

// The columns of a 2-D profile table from the rows of a geometry table and
// one attribute's profile array (one row of node values per table row):
// rebuilt when the count or the node count differs, then sorted by the
// primary sort value (values less than 0.001 apart are equal) and the
// secondary one. "Elevation", "WaterDepth" and "Depth" are read only where
// the table has them (else IColumn::kMissing); the table is never changed.
template <class Profile>
void profileTable_fill(Profile& profile, Table& table, const Array_Float_2D& values, const std::string& primary,
                       const std::string& secondary)
{
    using Entry = typename std::decay_t<decltype(*profile.m_entries.front())>;
    const int64_t rows = table.row_count();
    const int32_t nodes = values.length2;
    const bool fits = static_cast<int64_t>(profile.m_entries.size()) == rows &&
                      std::all_of(profile.m_entries.begin(), profile.m_entries.end(), [&](const auto& e) {
                          return e && e->m_values && e->m_values->length == static_cast<uint64_t>(nodes);
                      });
    if (!fits) {
        profile.m_entries.clear();
        for (int64_t r = 0; r < rows; ++r) {
            auto e = std::make_shared<Entry>();
            e->m_values = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(std::max(0, nodes)));
            profile.m_entries.push_back(e);
        }
    }
    const auto column = [&](const char* name) -> std::shared_ptr<IColumn> {
        return table.column_exists(name) ? table.column(name) : nullptr;
    };
    const auto p = column(primary.c_str()), s = column(secondary.c_str()), x = column("Easting"),
               y = column("Northing"), z = column("Elevation"), w = column("WaterDepth"), d = column("Depth");
    const auto read = [](const std::shared_ptr<IColumn>& c, int64_t r) -> double {
        return c ? c->getDouble(static_cast<uint64_t>(r)) : IColumn::kMissing;
    };
    for (int64_t r = 0; r < rows; ++r) {
        Entry& e = *profile.m_entries[static_cast<size_t>(r)];
        e.m_row = r;
        e.m_primary = read(p, r);
        e.m_secondary = read(s, r);
        e.m_easting = read(x, r);
        e.m_northing = read(y, r);
        e.m_elevation = read(z, r);
        e.m_waterDepth = read(w, r);
        e.m_depth = read(d, r);
        for (int32_t k = 0; k < nodes; ++k)
            e.m_values->m_data[k] = r < values.length1 ? const_cast<Array_Float_2D&>(values).get(static_cast<int32_t>(r), k) : 0.0f;
    }
    std::stable_sort(profile.m_entries.begin(), profile.m_entries.end(), [](const auto& a, const auto& b) {
        if (std::abs(a->m_primary - b->m_primary) >= 0.001) return a->m_primary < b->m_primary;
        return a->m_secondary < b->m_secondary;
    });
}

// The state both 2-D profile widgets (AANS and VNS) keep: the table, its
// profile arrays, the sort and attribute controls and one profile and one
// renderable per stacked section.
template <class Model, class Profile, class Renderable>
struct ProfileWidget2D_Members {
    static constexpr int kRows = 2;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Model> m_model;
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
    std::shared_ptr<Profile> m_profiles[kRows];
    std::shared_ptr<Renderable> m_renderables[kRows];
    std::shared_ptr<MouseMoveUIH> m_mouseMove;

protected:
    ProfileWidget2D_Members(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Model>& model,
                            const std::string& modelName, const std::string& tableName)
        : m_merge(merge), m_model(model), m_modelName(modelName),
          m_tableName(tableName == "Station" ? "Station" : "Shot")
    {
    }
    ~ProfileWidget2D_Members() = default;
};

// The window both 2-D profile widgets are: the slots their controls and
// handlers call, each kind answering them with its own model.
class ProfileWidget2D_Window : public QSplitter {
    Q_OBJECT
public Q_SLOTS:
    virtual void reload_table_data() = 0;
    virtual void reload() = 0;
    virtual void reloadCombo() = 0;
    virtual void handleUIH_MouseMove(UIH* handler) = 0;

protected:
    ProfileWidget2D_Window() : QSplitter(Qt::Horizontal, nullptr) {}
};

// The AANS model under the shots or the stations, one column per point (the
// "Shot Profile" and "Station Profile" tabs): two stacked sections with
// their own attributes over one horizontal axis, ordered by two sort
// columns. Nothing is read until "Reload table profile data".
class AANSProfileWidget2D
    : public ProfileWidget2D_Window,
      public ProfileWidget2D_Members<AANS_Model, AANSProfileWidget2D_Profile, PR_AANS_Table_Profile> {
    Q_OBJECT
public:
    AANSProfileWidget2D(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<AANS_Model>& model,
                        const std::string& modelName, const std::string& tableName);
    ~AANSProfileWidget2D() override;

    void reload_table_data() override;
    void reload() override;
    void reloadCombo() override;
    void handleUIH_MouseMove(UIH* handler) override;
};

}  // namespace Tarnwick
