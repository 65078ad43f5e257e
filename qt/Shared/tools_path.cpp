#include "qt/Shared/tools_path.h"

#include "qt/Shared/askuser.h"
#include "qt/Shared/tools_qt.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <QDir>
#include <QSettings>

#include <iostream>

namespace Tarnwick {

namespace {

enum class DialogKind { Open, OpenMany, Save };

QString filterFor(const QString& extension, DialogKind kind)
{
    if (extension == QLatin1String("csv")) {
        return kind == DialogKind::Open ? QStringLiteral("CSV file (*.csv)")
                                        : QStringLiteral("CSV file (*.csv) ;; All files (*.*)");
    }
    if (extension == QLatin1String("png")) return QStringLiteral("PNG file (*.png) ");
    if (extension == QLatin1String("sgy")) {
        switch (kind) {
        case DialogKind::Open: return QStringLiteral("SEGY file (*.sgy *.segy);;All files (*.*)");
        case DialogKind::OpenMany: return QStringLiteral("SEGY files (*.sgy *.segy) ;; All files (*.*)");
        case DialogKind::Save: return QStringLiteral("SEGY file (*.sgy *.segy) ;; All files (*.*)");
        }
    }
    return kind == DialogKind::Save ? QString() : extension;
}

}  // namespace

Tools_Path::Tools_Path() : m_currentPath(QDir::homePath()) {}

Tools_Path& Tools_Path::currentPath()
{
    static Tools_Path path;
    return path;
}

void Tools_Path::setPath(const QString& folder)
{
    m_currentPath = folder;
    QSettings settings;
    settings.setValue(QStringLiteral("CurrentPath"), folder);
    settings.sync();
}

void Tools_Path::rememberFileFolder(const QString& file)
{
    const int i = file.lastIndexOf(QLatin1Char('/'));
    if (i > 0) setPath(file.left(i));
}

QString Tools_Path::getPath(const QString& caption)
{
    Tools_Path& self = currentPath();
    std::cout << "Tools_Path::getPath() m_currentPath = " << self.m_currentPath.toStdString() << std::endl;
    std::cout << "Tools_Path::getPath() caption = " << caption.toStdString() << std::endl;
    const QString chosen = AskUser::instance().folder(nullptr, caption, self.m_currentPath);
    if (chosen.isEmpty() || !VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(chosen.toStdString())))
        return QString();
    self.setPath(chosen);
    return chosen;
}

QString Tools_Path::getOpenFileName(QWidget* parent, const QString& caption, const QString& extensionOrFilter)
{
    Tools_Path& self = currentPath();
    const QString chosen = AskUser::instance().openFile(parent, caption, self.m_currentPath,
                                                        filterFor(extensionOrFilter, DialogKind::Open));
    if (!chosen.isEmpty()) self.rememberFileFolder(chosen);
    return chosen;
}

QStringList Tools_Path::getOpenFileNames(QWidget* parent, const QString& caption, const QString& extensionOrFilter)
{
    Tools_Path& self = currentPath();
    const QStringList chosen = AskUser::instance().openFiles(parent, caption, self.m_currentPath,
                                                             filterFor(extensionOrFilter, DialogKind::OpenMany));
    if (!chosen.isEmpty()) self.rememberFileFolder(chosen.front());
    return chosen;
}

QString Tools_Path::getSaveFileName(QWidget* parent, const QString& caption, const QString& extension,
                                    bool applyExtension)
{
    Tools_Path& self = currentPath();
    std::cout << "Tools_Path::getSaveFileName initialPath " << self.m_currentPath.toStdString() << std::endl;
    const QString filter = extension.size() > 1 ? filterFor(extension, DialogKind::Save) : QString();
    const QString chosen = AskUser::instance().saveFile(parent, caption, self.m_currentPath, filter);
    if (chosen.isEmpty()) return QString();
    self.rememberFileFolder(chosen);
    if (extension.isEmpty() || !applyExtension) return chosen;
    return Tools_Qt::withExtension(chosen, extension);
}

}  // namespace Tarnwick
