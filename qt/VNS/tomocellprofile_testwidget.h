#pragma once

#include <QMetaType>
#include <QSplitter>

#include <memory>

class QLineEdit;

namespace Tarnwick {

class Painter_CompositeWidget;
class TomoCellProfile;

// A developer's check of the cell-profile travel times: a constant
// 10000 m/s profile of 145 x 50 cells of 100, one shot at the start of the
// line, twenty random receivers compared with the straight-ray times on
// standard output, and the profile drawn on the right. No window builds it.
class TomoCellProfile_TestWidget : public QSplitter {
    Q_OBJECT
public:
    Q_INVOKABLE TomoCellProfile_TestWidget();
    ~TomoCellProfile_TestWidget() override;

    std::shared_ptr<TomoCellProfile> m_profile;
    Painter_CompositeWidget* m_plot = nullptr;
    QLineEdit* m_leNodes = nullptr;

public Q_SLOTS:
    void test_const_vel();
    void test_linear_vel();
};

}  // namespace Tarnwick

Q_DECLARE_METATYPE(Tarnwick::TomoCellProfile_TestWidget*)
