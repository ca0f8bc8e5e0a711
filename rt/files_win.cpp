/*
 * File-system helpers over the ANSI Windows calls: existence tests, path resolution, folder
 * creation, whole-file reading and writing, module paths, error texts and directory listing.
 * Handles are held in scoped owners, so they close whether a helper returns or throws. Failures to
 * open, read or write become EFOpenError, EFCreateError, EReadError or EWriteError; the open and
 * create errors carry the system's text from SysErrorMessage. ForceDirectories resolves the path
 * with FullPathName and then creates each folder that FolderChain lists.
 */
#include "rt/files_win.h"

#include <windows.h>

#include "rt/exception.h"
#include "rt/handle_win.h"
#include "rt/paths.h"

bool FileExists(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    // A missing path or bad name gives INVALID_FILE_ATTRIBUTES, which counts as absent and is
    // never tested for the directory bit.
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string FullPathName(const std::string& path) {
    std::string full(MAX_PATH, '\0');
    for (;;) {
        // When the result fits, the call returns its length without the NUL; otherwise it returns
        // the size needed, including the NUL. For example, a 300-character result in a 260-byte
        // buffer returns 301, the string grows to 301, and the second call returns 300.
        const DWORD n = GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) return {};
        if (n < full.size()) {
            full.resize(n);
            return full;
        }
        full.resize(n);
    }
}

bool ForceDirectories(std::string path) {
    if (path.empty()) return false;
    if (DirectoryExists(path)) return true;
    // Relative and root-relative paths resolve as the system resolves them;
    // doubled separators, "." and ".." go with that.
    const std::string full = FullPathName(path);
    if (full.empty()) return false;
    // CreateDirectory can fail because the folder appeared in the meantime; the second
    // DirectoryExists check counts that as success.
    for (const std::string& folder : FolderChain(full))
        if (!DirectoryExists(folder) && !CreateDirectoryA(folder.c_str(), nullptr) && !DirectoryExists(folder))
            return false;
    // A bare root gives an empty chain, so the result then rests on this check alone.
    return DirectoryExists(full);
}

std::string ReadFileBytes(const std::string& path) {
    TScopedHandle f{CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (!f)
        throw EFOpenError("Cannot open file \"" + path + "\". " + SysErrorMessage(GetLastError()));
    std::string data;
    char buf[65536];
    for (;;) {
        DWORD got = 0;
        // A successful read of zero bytes marks the end of the file and ends the loop.
        if (!ReadFile(f.Get(), buf, sizeof buf, &got, nullptr)) throw EReadError("Stream read error");
        if (got == 0) break;
        data.append(buf, got);
    }
    return data;
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
    TScopedHandle f{CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (!f)
        throw EFCreateError("Cannot create file \"" + path + "\". " + SysErrorMessage(GetLastError()));
    while (!bytes.empty()) {
        // Writes go out in pieces of at most 1 MiB, so each size fits a DWORD; a short write only
        // moves the start forward.
        DWORD chunk = bytes.size() > 0x100000 ? 0x100000 : static_cast<DWORD>(bytes.size());
        DWORD put = 0;
        // A write that reports zero bytes would otherwise repeat forever.
        if (!WriteFile(f.Get(), bytes.data(), chunk, &put, nullptr) || put == 0) throw EWriteError("Stream write error");
        bytes.remove_prefix(put);
    }
}

std::string ProgramFolder() { return ExtractFilePath(ModuleFileName(nullptr)); }

std::string ModuleFileName(const void* module) {
    std::string name(MAX_PATH, '\0');
    for (;;) {
        const DWORD n = GetModuleFileNameA(static_cast<HMODULE>(const_cast<void*>(module)), name.data(),
                                           static_cast<DWORD>(name.size()));
        if (n == 0) return {};
        if (n < name.size()) {
            name.resize(n);
            return name;
        }
        // A name that was cut returns the full buffer size, so the buffer doubles from MAX_PATH
        // until it is at least 32768 characters, then the helper gives up with an empty string.
        if (name.size() >= 32768) return {};
        name.resize(name.size() * 2);
    }
}

std::string SysErrorMessage(std::uint32_t code) {
    char buf[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                             nullptr, code, 0, buf, sizeof buf, nullptr);
    while (n > 0 && (buf[n - 1] == '\r' || buf[n - 1] == '\n' || buf[n - 1] == ' ')) --n;
    return std::string(buf, n);
}

std::vector<TSearchRec> FindEntries(const std::string& pattern, std::uint32_t attr) {
    std::vector<TSearchRec> result;
    // The skip mask holds the hidden, system, volume and folder bits that attr does not ask for.
    // For example, attr faDirectory keeps folders but skips hidden and system entries, and plain
    // files are always kept.
    const std::uint32_t exclude = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);
    WIN32_FIND_DATAA fd;
    TScopedFindHandle h(FindFirstFileA(pattern.c_str(), &fd));
    // No match, or a pattern the system rejects, gives an empty list.
    if (!h) return result;
    do {
        if (fd.dwFileAttributes & exclude) continue;
        result.push_back({fd.cFileName, fd.dwFileAttributes});
    } while (FindNextFileA(h.Get(), &fd));
    return result;
}
