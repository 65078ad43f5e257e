#pragma once

#include <QScrollArea>

#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace Tarnwick {

class Program_Merge;

// The "Dataset connections" page of the merge information: one row per
// dataset connection with its summary cells, its pre-processing switches
// (phase rotation and time shift, kept in the connection record) and the
// result of a test read of one gather. The corrections take effect on the
// gathers read afterwards; windows holding gathers must reload them.
class ConnectionInformationWidget : public QScrollArea {
    Q_OBJECT
public:
    explicit ConnectionInformationWidget(const std::shared_ptr<Program_Merge>& merge, QWidget* parent = nullptr);

    struct Row {
        QLabel* ioCheck = nullptr;
        QCheckBox* applyRotation = nullptr;
        QLineEdit* rotation = nullptr;
        QCheckBox* applyShift = nullptr;
        QLineEdit* shift = nullptr;
    };
    std::shared_ptr<Program_Merge> m_merge;
    // Per connection, in connection order.
    std::vector<Row> m_rows;

public Q_SLOTS:
    // Stores every value of every connection (called through a control's
    // signal only; a direct call does nothing).
    void handle_change();
    // Reads the first gather of each connection's sort order.
    void test_gather_read();

private:
    void store_all();
};

}  // namespace Tarnwick
