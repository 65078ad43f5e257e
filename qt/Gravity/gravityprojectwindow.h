#pragma once

// Choosing, creating and opening gravity projects: a data root and project
// selector, a project and imported-file selector, and a main window holding
// one project window tab per opened project.

#include "qt/Shared/boxlayoutwidget.h"

#include <QMainWindow>

#include <string>

class QTabWidget;

namespace Tarnwick {

class ComboStringList;

// "Select VelmoraData path" and "Select project": the project folders of the
// chosen data root. Callers read both current texts.
class GravityWidget_SelectProject : public GridLayoutWidget {
    Q_OBJECT
public:
    GravityWidget_SelectProject();

    ComboStringList* m_comboPath = nullptr;
    ComboStringList* m_comboProject = nullptr;

public Q_SLOTS:
    void handle_path();
};

// A project under the current data root and one of its imported files;
// every change of choice after construction emits selectionChanged().
class GravityWidget_SelectAscii : public GridLayoutGroupBox {
    Q_OBJECT
public:
    GravityWidget_SelectAscii();

    ComboStringList* m_comboProject = nullptr;
    ComboStringList* m_comboAscii = nullptr;
    int m_loading = 0;

Q_SIGNALS:
    void selectionChanged();

public Q_SLOTS:
    void reload();
    void handleProject();
    void handleAscii();
};

// What "Create new gravity project" was given: the data root, the project's
// name and its units ("Feet" or "Meters").
struct NewGravityProject {
    std::string root;
    std::string name;
    std::string units;
};
// The "Create new gravity project" dialog: the name, the units and one of
// the data roots that exist (the only one chosen already). OK keeps the
// dialog, and what was typed, until the name can be the project's folder and
// a root is chosen, each refusal said under its field. False when cancelled.
bool askNewGravityProject(QWidget* parent, NewGravityProject& chosen);

// "Gravity projects": a "Project" menu with "New project..." and "Open
// project...", one tab per opened project. Object name
// "GravityProjectWindow".
class GravityProjectWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit GravityProjectWindow(QWidget* parent = nullptr);

    QTabWidget* m_tabs = nullptr;

public Q_SLOTS:
    void new_project();
    void open_project();
};

}  // namespace Tarnwick
