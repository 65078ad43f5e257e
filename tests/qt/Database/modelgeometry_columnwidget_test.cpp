#include "qt/Database/modelgeometry_columnwidget.h"

#include "data/Shared/velmora.h"
#include "qt/Shared/combostringlist.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tarnwick;

namespace {

// One data root of its own as the known list, put back afterwards. Merge "M"
// holds VNS models "v2" and "v1", a folder "junk" without a description, one
// AANS model "a1" and one delay-time model "d1".
class ModelGeometryColumn : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = VelmoraAppData::instance().pathList_get();
        VelmoraAppData::instance().pathList_set({m_root.path().toStdString()});
        for (const char* model : {"VNS/v2", "VNS/v1", "AANS/a1", "DelayTime/d1"})
            touch(m_root.path() + "/Merges/M/" + model + "/Description.file");
        QDir().mkpath(m_root.path() + "/Merges/M/VNS/junk");
        QDir().mkpath(m_root.path() + "/Merges/Empty");
    }
    void TearDown() override { VelmoraAppData::instance().pathList_set(m_saved); }
    static void touch(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    static QStringList items(const QComboBox* combo)
    {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
        return out;
    }

    QTemporaryDir m_root;
    std::vector<std::string> m_saved;
};

}  // namespace

TEST_F(ModelGeometryColumn, KindsAndTheirFoldersFollowTheDelayTimeOption)
{
    struct Case {
        bool delayTime;
        QStringList kinds;
        int index;
        QStringList models;
    };
    const QStringList vns{"v1", "v2"};
    const std::vector<Case> cases{
        {false, {"VNS Tomography models", "AANS Tomography models"}, 0, vns},
        {false, {"VNS Tomography models", "AANS Tomography models"}, 1, {"a1"}},
        {true, {"Delay time models", "VNS Tomography models", "AANS Tomography models"}, 0, {"d1"}},
        {true, {"Delay time models", "VNS Tomography models", "AANS Tomography models"}, 1, vns},
    };
    for (const Case& c : cases) {
        ModelGeometry_ColumnWidget w("Select Model", c.delayTime);
        EXPECT_EQ(items(w.m_cmbModelType), c.kinds);
        // Construction lists the first project of the first root.
        EXPECT_EQ(w.m_listProject->currentText(), "Empty");
        w.selectProject("m");
        EXPECT_EQ(w.m_projectName, "M");
        w.m_cmbModelType->setCurrentIndex(c.index);
        EXPECT_EQ(items(w.m_listModel), c.models) << c.delayTime << " " << c.index;
        EXPECT_EQ(w.isVNS(), c.models == vns);
    }
}

TEST_F(ModelGeometryColumn, SignalsOnlyWhenAModelIsChosen)
{
    ModelGeometry_ColumnWidget w("Select Model");
    QSignalSpy changed(&w, SIGNAL(selectionChanged()));
    EXPECT_EQ(w.m_listModel->count(), 0);  // "Empty" has no models
    w.selectProject("M");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(w.m_listModel->currentText(), "v1");
    w.selectModel("V2");
    EXPECT_EQ(w.m_listModel->currentText(), "v2");
    EXPECT_EQ(changed.count(), 2);
    w.selectProject("Empty");
    EXPECT_EQ(w.m_listModel->count(), 0);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(w.m_row, 4);
}
