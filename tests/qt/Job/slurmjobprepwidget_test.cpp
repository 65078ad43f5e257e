#include "qt/Job/slurmjobprepwidget.h"

#include "data/Shared/velmorafilesystem.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

std::vector<std::string> readLines(const QString& path)
{
    std::vector<std::string> lines;
    VelmoraFileSystem::instance().text_read(path.toStdString(), lines, false);
    return lines;
}

}  // namespace

// The script is run by bash with a stand-in "srun" first on PATH: a data root
// and parameter path holding blanks, quotes, ";" and "$" reach the worker as
// one argument each, and nothing else runs.
TEST(SlurmJobPrepWidget, ScriptPassesPathsWholeToTheWorker)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const std::string odd = work.path().toStdString() + "/Velmora Data's; touch ran; $(touch ran2)";
    ASSERT_TRUE(VelmoraFileSystem::instance().dir_create(odd));

    SlurmJobPrepWidget window("Job name\nsrun touch injected");
    window.m_root = odd;
    window.m_parameterFile = odd + "/MPI_JobFiles/Monday_December_28";
    const std::vector<std::string> script = window.build_script();
    ASSERT_TRUE(VelmoraFileSystem::instance().text_save(work.filePath("job.sh").toStdString(), script));
    // A line break in the job name stays inside its "#SBATCH" line.
    EXPECT_EQ(script.at(1), "#SBATCH --job-name=Job namesrun touch injected");

    const QString bin = work.filePath("bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    QFile srun(bin + "/srun");
    ASSERT_TRUE(srun.open(QIODevice::WriteOnly));
    srun.write("#!/bin/bash\n"
               "out=\"$(dirname \"$0\")/../seen\"\n"
               "printf 'argc %s\\n' \"$#\" > \"$out\"\n"
               "for a in \"$@\"; do printf 'arg %s\\n' \"$a\" >> \"$out\"; done\n"
               "printf 'root %s\\n' \"$VELMORA_DATA_PATH\" >> \"$out\"\n"
               "printf 'file %s\\n' \"$DOVRIK_MPI_FILE\" >> \"$out\"\n");
    srun.close();
    srun.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess bash;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", bin + ":" + env.value("PATH"));
    bash.setProcessEnvironment(env);
    bash.setWorkingDirectory(work.path());
    bash.start("/bin/bash", {work.filePath("job.sh")});
    ASSERT_TRUE(bash.waitForFinished(20000));
    EXPECT_EQ(bash.exitCode(), 0) << bash.readAllStandardError().toStdString();

    const std::vector<std::string> seen = readLines(work.filePath("seen"));
    const std::vector<std::string> expected{"argc 2", "arg Dovrik_MPI", "arg " + window.m_parameterFile,
                                            "root " + odd, "file " + window.m_parameterFile};
    EXPECT_EQ(seen, expected);
    for (const char* name : {"ran", "ran2", "injected"}) {
        EXPECT_FALSE(QFile::exists(work.filePath(name))) << name;
        EXPECT_FALSE(QFile::exists(QString::fromStdString(odd) + "/" + name)) << name;
    }
}
