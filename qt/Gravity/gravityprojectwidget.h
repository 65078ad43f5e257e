#pragma once

// The working window of one gravity project: on the left the link to a
// merge, the imported ASCII tables, the binnings and the models; on the
// right the project's data on maps, single and four at a time. Models open
// in windows of their own.

#include "qt/Shared/boxlayoutwidget.h"

#include <QMainWindow>

#include <memory>

class QEnterEvent;
class QListWidget;
class QSplitter;
class QTabWidget;

namespace Tarnwick {

class ColorLabel;
class GravityProject;

// Object name "GravityProjectWidget". GUI thread only.
class GravityProjectWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    explicit GravityProjectWidget(const std::shared_ptr<GravityProject>& project);
    ~GravityProjectWidget() override;

    // A model window: it takes the keyboard focus when the mouse enters it,
    // so that the model view under the mouse receives key presses.
    class TopWindow : public QMainWindow {
    public:
        TopWindow() = default;

    protected:
        void enterEvent(QEnterEvent* event) override;
    };

    std::shared_ptr<GravityProject> m_project;
    ColorLabel* m_lblMergePath = nullptr;
    ColorLabel* m_lblMergeName = nullptr;
    QSplitter* m_splitter = nullptr;
    QTabWidget* m_viewTabs = nullptr;
    QListWidget* m_importedList = nullptr;
    QListWidget* m_binningsList = nullptr;
    QListWidget* m_modelsList = nullptr;

public Q_SLOTS:
    void select_merge();
    void handle_merge();
    void model_new();
    void model_reload();
    void model_open();
    void raw_import();
    void raw_generate();
    void raw_reload();
    void bin_reload();
    void bin_add();

private:
    // The ten map views in tab order.
    void addViews();
};

}  // namespace Tarnwick
