#include "qt/MergeManager/easyrunguard.h"

#include "data/Shared/velmorafilesystem.h"

#include <iostream>

namespace Tarnwick {

EasyRunGuard::EasyRunGuard(const std::string& dataRoot, const std::string& mergeName)
    : m_dataRoot(dataRoot), m_mergeName(mergeName)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string folder = m_dataRoot + "/AppLockFiles";
    fs.dir_create(folder);
    m_fileName = folder + "/" + m_mergeName + ".txt";
    const int made = fs.text_save_new(m_fileName, {"line1", "line2"});
    if (made == 0) {
        m_created = false;
        std::cout << "EasyRunGuard::EasyRunGuard EXISTS " << m_fileName << std::endl;
        return;
    }
    std::cout << "EasyRunGuard::EasyRunGuard New FileName " << m_fileName << std::endl;
    m_created = true;
}

EasyRunGuard::~EasyRunGuard()
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    std::cout << "EasyRunGuard::~EasyRunGuard " << std::endl;
    if (fs.file_exists(m_fileName)) {
        std::cout << "EasyRunGuard::~EasyRunGuard delete " << m_fileName << std::endl;
        fs.file_remove(m_fileName);
    } else {
        std::cout << "EasyRunGuard::~EasyRunGuard does not exist " << m_fileName << std::endl;
    }
}

}  // namespace Tarnwick
