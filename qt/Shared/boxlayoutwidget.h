#pragma once

// Panels that build their controls in one call each: the helper creates the
// control, connects its most useful signal to a receiver's slot (string form,
// as made by SLOT(); only when both are given), places it and returns it. The
// panel owns every control through Qt's parent chain.
//
// Margins and spacings below 0 are taken as 0; box stretches below 0 as 0.

#include <QGroupBox>
#include <QIcon>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <vector>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpacerItem;
class QTextBrowser;
class QToolButton;

namespace Tarnwick {

class BoxLayoutWidget;
class ColorLabel;
class ComboStringList;
class GridLayoutGroupBox;
class GridLayoutWidget;
class GroupBoxLayoutWidget;
class HelpButton;
class RadioBox;

// The helpers of the one-direction panels; each control is appended to the
// box layout with its stretch and no alignment.
class BoxLayoutHelpers {
public:
    QLabel* addLabel(const QString& text, int stretch = 0, Qt::Alignment alignment = Qt::AlignCenter);
    // Black HTML text when the text is not empty.
    ColorLabel* addColorLabel(const QString& text, int stretch = 0, Qt::Alignment alignment = Qt::AlignCenter);
    QCheckBox* addCheckBox(const QString& text, int stretch = 0, QObject* receiver = nullptr,
                           const char* slot = nullptr);
    ComboStringList* addComboStringList(int stretch = 0, QObject* receiver = nullptr, const char* slot = nullptr);
    QLineEdit* addLineEdit(const QString& text, int stretch = 0, QObject* receiver = nullptr,
                           const char* slot = nullptr);
    // Never a default or auto-default button: Return in a dialog does not
    // press it.
    QPushButton* addPushButton(const QString& text, int stretch = 0, QObject* receiver = nullptr,
                               const char* slot = nullptr);
    // Default and auto-default as Qt sets them.
    QPushButton* addPlainPushButton(const QString& text, int stretch = 0, QObject* receiver = nullptr,
                                    const char* slot = nullptr);
    QRadioButton* addRadioButton(const QString& text, int stretch = 0, QObject* receiver = nullptr,
                                 const char* slot = nullptr);
    QToolButton* addToolButton(const QIcon& icon, const QString& toolTip, int stretch = 0,
                               QObject* receiver = nullptr, const char* slot = nullptr);
    HelpButton* addHelpButton(int stretch, const QString& text, const QString& helpSource);
    // A help page with an empty title and one paragraph per line.
    QTextBrowser* addTextBrowser(const QStringList& lines, int stretch = 0);
    void addWidget(QWidget* widget, int stretch = 10);
    BoxLayoutWidget* addHBoxLayoutWidget(int stretch = 0, int margin = 3, int spacing = 3);
    BoxLayoutWidget* addVBoxLayoutWidget(int stretch = 0, int margin = 3, int spacing = 3);
    GridLayoutWidget* addGridLayoutWidget(int stretch = 0, int margin = 3, int spacing = 3);
    GridLayoutGroupBox* addGridLayoutGroupBox(const QString& title, int stretch = 0, int margin = 3,
                                              int spacing = 3);
    GroupBoxLayoutWidget* addGroupBoxLayoutWidget(int stretch, const QString& title, QBoxLayout* layout,
                                                  int margin = 3, int spacing = 3);
    void addStretch(int stretch = 10);
    void addSpacing(int size);

    QBoxLayout* m_layout = nullptr;

protected:
    BoxLayoutHelpers() = default;
    ~BoxLayoutHelpers() = default;
    void append(QWidget* widget, int stretch);
};

// The helpers of the grid panels; each control takes one cell, with no
// alignment unless stated. Labelled rows put the label in column 0 and the
// control in column 1.
class GridLayoutHelpers {
public:
    QLabel* addLabel(const QString& text, int row, int column,
                     Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
    // Blue text, left and vertically centred.
    ColorLabel* addLabelLeft(const QString& text, int row, int column);
    ColorLabel* addColorLabel(const QString& text, int row, int column,
                              Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
    // The style sheet is applied only when longer than 2 characters.
    QLabel* addStyledLabel(const QString& text, int row, int column, const QString& styleSheet,
                           Qt::Alignment alignment);
    QCheckBox* addCheckBox(const QString& text, int row, int column = 1, QObject* receiver = nullptr,
                           const char* slot = nullptr);
    QComboBox* addComboBox(int row, int column, QObject* receiver = nullptr, const char* slot = nullptr);
    ComboStringList* addComboStringList(int row, int column, QObject* receiver = nullptr,
                                        const char* slot = nullptr);
    QLineEdit* addLineEdit(const QString& text, int row, int column, QObject* receiver = nullptr,
                           const char* slot = nullptr);
    QPushButton* addPushButton(const QString& text, int row, int column, QObject* receiver = nullptr,
                               const char* slot = nullptr);
    QRadioButton* addRadioButton(const QString& text, int row, int column, QObject* receiver = nullptr,
                                 const char* slot = nullptr);
    QToolButton* addToolButton(const QIcon& icon, const QString& toolTip, int row, int column = 2,
                               QObject* receiver = nullptr, const char* slot = nullptr);
    void addWidget(QWidget* widget, int row, int column);

    // The label is placed even when empty.
    QLineEdit* addLabeledLineEdit(const QString& label, const QString& text, int row, QObject* receiver = nullptr,
                                  const char* slot = nullptr);
    // The label only when not empty, for these four.
    QComboBox* addLabeledComboBox(const QString& label, int row, QObject* receiver = nullptr,
                                  const char* slot = nullptr);
    ComboStringList* addLabeledComboStringList(const QString& label, int row, QObject* receiver = nullptr,
                                               const char* slot = nullptr);
    ComboStringList* addLabeledComboStringListItems(const QString& label, int row, const QStringList& items,
                                                    QObject* receiver = nullptr, const char* slot = nullptr);
    ComboStringList* addLabeledComboStringListFrom(const QString& label, int row, const QStringList& items,
                                                   QObject* receiver = nullptr, const char* slot = nullptr);
    RadioBox* addLabeledRadioBox(const QString& label, const QStringList& items, int row,
                                 QObject* receiver = nullptr, const char* slot = nullptr);
    void addLabelPair(const QString& name, const QString& text, int row);
    // The label is placed even when empty.
    void addLabeledWidget(const QString& label, QWidget* widget, int row);

    QGridLayout* m_layout = nullptr;

protected:
    GridLayoutHelpers() = default;
    ~GridLayoutHelpers() = default;
    void placeLabel(const QString& label, int row, bool always);
    ColorLabel* labeledValue(const QString& name, const QString& value, int row, Qt::Alignment alignment);
};

class BoxLayoutWidget : public QWidget, public BoxLayoutHelpers {
    Q_OBJECT
public:
    // The panel installs the layout (a QVBoxLayout or QHBoxLayout).
    BoxLayoutWidget(QBoxLayout* layout, int margin = 3, int spacing = 3);
    ~BoxLayoutWidget() override;
};

// A row of controls in two groups, the second kept at the right end. Where
// the row is narrower than both groups need side by side, the second group
// goes under the first, at the right, instead of both being cut; the row
// asks only for the width of the wider group.
class WrappingRowWidget : public QWidget {
public:
    explicit WrappingRowWidget(int margin = 3, int spacing = 3);
    ~WrappingRowWidget() override;

    BoxLayoutWidget* first() const { return m_first; }
    BoxLayoutWidget* second() const { return m_second; }
    bool wrapped() const;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;

private:
    // One row or two, by the width the row has and the groups need now.
    void arrange();

    QBoxLayout* m_rows = nullptr;
    QSpacerItem* m_gap = nullptr;
    BoxLayoutWidget* m_first = nullptr;
    BoxLayoutWidget* m_second = nullptr;
};

class GroupBoxLayoutWidget : public QGroupBox, public BoxLayoutHelpers {
    Q_OBJECT
public:
    GroupBoxLayoutWidget(const QString& title, QBoxLayout* layout, int margin = 3, int spacing = 3);
    ~GroupBoxLayoutWidget() override;
};

class GridLayoutWidget : public QWidget, public GridLayoutHelpers {
    Q_OBJECT
public:
    explicit GridLayoutWidget(int margin = 3, int spacing = 3);
    ~GridLayoutWidget() override;

    // The value (no colour tag) in column 1, the name in column 0.
    ColorLabel* addLabeledValue(const QString& name, const QString& value, int row,
                                Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
};

// Column 0 stretch 1, column 1 stretch 10: narrow labels, wide controls.
class GridLayoutGroupBox : public QGroupBox, public GridLayoutHelpers {
    Q_OBJECT
public:
    explicit GridLayoutGroupBox(const QString& title, int margin = 3, int spacing = 3);
    ~GridLayoutGroupBox() override;

    // The value (no colour tag), left and vertically centred, in column 1.
    ColorLabel* addLabeledValue(const QString& name, const QString& value, int row);
};

// Shows one replaceable child that fills it (at least 200 x 200). The child
// is never deleted by the panel: `clear` and the destructor detach it.
class SingleChildWidget : public QWidget {
    Q_OBJECT
public:
    SingleChildWidget();
    ~SingleChildWidget() override;

    void setWidget(QWidget* widget);
    void clear();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
};

// Child widgets on a fixed grid of equal cells (integer division; the
// remainder pixels at the right and bottom stay empty). Cells are indexed
// (column, row) and do not own their widgets; a cell whose widget was
// deleted elsewhere is empty.
class RegularGridWidget : public QWidget {
    Q_OBJECT
public:
    // Counts below 1 are taken as 1.
    RegularGridWidget(int columns, int rows);
    ~RegularGridWidget() override;

    // Ignored for a null widget or a cell outside the grid; a widget stored
    // in the cell before is only forgotten.
    void setWidget(QWidget* widget, int column, int row);

    int m_columns = 1;
    int m_rows = 1;
    std::vector<QPointer<QWidget>> m_cells;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
};

}  // namespace Tarnwick
