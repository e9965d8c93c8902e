#pragma once

#include <string>
#include <string_view>

// Where the application keeps its files: the Documents directory of the
// sandbox, paths of data files in it, and the mark that keeps a file out of
// backups. Every persisted file of the application is addressed through it.
// Stateless; safe from any thread.
class ZuTFileUtils {
public:
    // The Documents directory, without a trailing "/" (made when missing).
    static std::string docDir();
    // docDir() followed by exactly one "/".
    static std::string docDirSlash();
    // docDir() + "/" + name.
    static std::string dataFilePath(std::string_view name);
    // Marks the file not to be backed up (the extended attribute
    // "user.com.apple.MobileBackup" = 1). A missing file or a file system
    // without extended attributes is passed over in silence.
    static void setNoBackup(std::string_view path);
};
