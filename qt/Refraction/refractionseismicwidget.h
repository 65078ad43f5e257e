#pragma once

#include <QWidget>

#include <memory>
#include <string>

namespace Tarnwick {

class Painter_CompositeWidget;
class Program_Merge;

// The shot or station picker of a merge. It keeps its gather order ("Shot" or
// "Station") and its number; its options are named by the base name
// followed by the number. The flag is not used.
// This build shows its title only, above an empty plot.
class RefractionSeismicWidget : public QWidget {
    Q_OBJECT
public:
    RefractionSeismicWidget(const std::shared_ptr<Program_Merge>& merge, const std::string& baseName, int number,
                            bool flag, const std::string& order);

    int number() const { return m_number; }
    // "Shot" or "Station".
    std::string gatherOrder() const { return m_order; }
    std::shared_ptr<Program_Merge> m_merge;
    std::string m_baseName;
    int m_number = 0;
    bool m_flag = true;
    std::string m_order;
    Painter_CompositeWidget* m_plot = nullptr;
};

}  // namespace Tarnwick
