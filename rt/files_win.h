#pragma once
// Files and folders through the Windows file system.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// The absolute form of a path, as the system resolves it against the current
// folder and drive; empty when it cannot.
std::string FullPathName(const std::string& path);
// Creates the folder and every missing parent. Relative and root-relative
// paths count from the current folder and drive. False when the path is empty
// or the folder does not exist afterwards.
bool ForceDirectories(std::string path);

// Reads a whole file; EFOpenError when it cannot be opened, EReadError on a
// read failure.
std::string ReadFileBytes(const std::string& path);
// Creates or replaces a file with exactly these bytes; EFCreateError when it
// cannot be created, EWriteError when not every byte was written.
void WriteFileBytes(const std::string& path, std::string_view bytes);

// The folder of the running executable, with a trailing backslash.
std::string ProgramFolder();

// The full file name of a loaded module (an HMODULE; null for the
// executable), of any length; empty when the handle is no module.
std::string ModuleFileName(const void* module);

// The system's text for an error code, without the trailing line break.
std::string SysErrorMessage(std::uint32_t code);

enum : std::uint32_t {
    faReadOnly = 0x01,
    faHidden = 0x02,
    faSysFile = 0x04,
    faVolumeID = 0x08,
    faDirectory = 0x10,
    faArchive = 0x20,
    faAnyFile = 0x3F,
};

struct TSearchRec {
    std::string Name;
    std::uint32_t Attr = 0;
};

// The entries matching a wildcard pattern, in listing order. Hidden, system
// and folder entries are left out unless `attr` asks for them.
std::vector<TSearchRec> FindEntries(const std::string& pattern, std::uint32_t attr);
