#pragma once

// One file or folder chosen through the path tools' dialogs: a path line edit
// the user cannot type into and a button that opens the dialog.

#include "qt/Shared/boxlayoutwidget.h"

#include <QObject>
#include <QString>

class QLabel;
class QLineEdit;
class QToolButton;

namespace Tarnwick {

// A row widget: label, path, button. It starts with the folder stored under
// "BrellinHome" in the defaults record; a folder chosen in folder mode is
// stored there and the record saved at once.
class FileSelectorWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    FileSelectorWidget(const QString& title, bool isFile);

    QLineEdit* m_lePath = nullptr;
    QToolButton* m_button = nullptr;
    bool m_isFile = true;
    bool m_openFile = true;
    QString m_title;

Q_SIGNALS:
    void valueChanged(QWidget* sender);

public Q_SLOTS:
    void handleClicked();
};

// The same three controls in one row of a grid panel (the panel owns them).
// Never writes the defaults record.
class FileSelectorWidget_Grid : public QObject {
    Q_OBJECT
public:
    // The group box's labelled row; the row holds no pointer to its label.
    FileSelectorWidget_Grid(GridLayoutGroupBox* panel, int row, const QString& title, bool isFile);
    FileSelectorWidget_Grid(GridLayoutWidget* panel, int row, const QString& title, bool isFile);

    QString text() const;
    // The label (when held), the path and the button together.
    void setVisible(bool visible);

    QLineEdit* m_lePath = nullptr;
    QLabel* m_label = nullptr;
    QToolButton* m_button = nullptr;
    GridLayoutHelpers* m_panel = nullptr;
    bool m_isFile = true;
    bool m_openFile = true;
    QString m_title;
    QString m_filter;
    QString m_suffix;

Q_SIGNALS:
    void valueChanged();

public Q_SLOTS:
    void handleClicked();
    void handle_text_edited(const QString& text);
    void handle_line();

private:
    void addButton(GridLayoutHelpers* panel, int row);
};

}  // namespace Tarnwick
