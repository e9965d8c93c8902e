/*
 * Builds the paths of files in Documents from docDir(), the one place where trailing slashes are
 * removed.
 */
#include "app/state/ZuTFileUtils.h"

#include "os/data/backup_mark.h"
#include "os/data/sandbox.h"

std::string ZuTFileUtils::docDir()
{
    std::string path = os::documentsDirectory().string();
    // The size test keeps a path of just "/" from being emptied.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string ZuTFileUtils::docDirSlash()
{
    return docDir() + "/";
}

std::string ZuTFileUtils::dataFilePath(std::string_view name)
{
    return (std::filesystem::path(docDir()) / name).string();
}

void ZuTFileUtils::setNoBackup(std::string_view path)
{
    os::setExcludedFromBackup(std::filesystem::path(path));
}
