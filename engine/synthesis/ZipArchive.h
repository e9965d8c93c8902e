#pragma once

// Writes a zip archive, optionally with the traditional PKWARE password
// encryption, on top of minizip's writer. Every entry is deflated at the
// default level; with a password it is also encrypted.
//
// Every failure is answered with false and nothing is printed. After a false
// from addFileToZip the archive stays open: the caller may go on adding or
// close it.

#include <string>

class ZipArchive {
public:
    ZipArchive() = default;
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Creates a new archive at `path`, replacing a file of that name. True
    // when the archive is open.
    bool CreateZipFile2(const std::string& path);
    // The same, encrypting every entry with `password` (an empty password
    // means none). The password is copied.
    bool CreateZipFile2Password(const std::string& path, const std::string& password);

    // Adds the whole file at `filePath` as the entry `newname`, dated with
    // the file's local modification time. False when no archive is open, the
    // file cannot be read (no entry is added then) or minizip fails.
    bool addFileToZip(const std::string& filePath, const std::string& newname);

    // Writes the central directory and closes the archive. False when no
    // archive is open or the close fails; the password is forgotten either way.
    bool CloseZipFile2();

private:
    void* m_zipFile = nullptr;
    std::string m_password;
};
