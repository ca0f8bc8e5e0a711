/*
 * Picks a usable log file name, loads a log from it and saves it back. GetWorkingFile tests the
 * given name by opening it, and falls back to a folder for the program under the user profile. The
 * TLogFile constructor loads from the chosen name and notes when the file held text that parsed to
 * no report. Save first moves such a file aside. It then writes the whole text to a ".saving" file
 * beside the log, flushes it and renames it over the log, so a failed write leaves the old log in
 * place.
 */
#include <windows.h>

#include "crash/report/log/log_file.h"
#include "crash/report/log/log_file_win.h"
#include "rt/exception.h"
#include "rt/files_win.h"
#include "rt/handle_win.h"
#include "rt/paths.h"
#include "rt/string_list.h"

namespace {

bool CanOpen(const std::string& name, bool readOnly) {
    const DWORD access = readOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    const DWORD disposition = readOnly ? OPEN_EXISTING : OPEN_ALWAYS;
    HANDLE h = CreateFileA(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    // With OPEN_ALWAYS, ERROR_ALREADY_EXISTS after a successful open means the file was there
    // before; otherwise this test created it and must remove it again.
    const bool created = !readOnly && GetLastError() != ERROR_ALREADY_EXISTS;
    CloseHandle(h);
    if (created) DeleteFileA(name.c_str());
    return true;
}

std::string LastErrorText() { return SysErrorMessage(GetLastError()); }

// A name beside the file that says what it holds and is not taken yet.
std::string AsideName(const std::string& fileName) {
    const std::string base = fileName + ".not-a-log";
    if (GetFileAttributesA(base.c_str()) == INVALID_FILE_ATTRIBUTES) return base;
    // Counts up until a name is free: "app.bcr.not-a-log", then "app.bcr.not-a-log.1", ".2" and so
    // on.
    for (int n = 1;; ++n) {
        const std::string name = base + "." + std::to_string(n);
        if (GetFileAttributesA(name.c_str()) == INVALID_FILE_ATTRIBUTES) return name;
    }
}

}  // namespace

bool IsReadableFile(const std::string& fileName) { return CanOpen(fileName, true); }
bool IsWritableFile(const std::string& fileName) { return CanOpen(fileName, false); }

std::string GetWorkingFile(const std::string& fileName, bool readOnly) {
    if (CanOpen(fileName, readOnly)) return fileName;
    char profile[MAX_PATH + 1] = {};
    const DWORD n = GetEnvironmentVariableA("UserProfile", profile, sizeof profile);
    // GetEnvironmentVariableA returns 0 when the variable is unset and the needed size when the
    // buffer is too small; both cases fall back to the drive root.
    const std::string root = n > 0 && n < sizeof profile ? IncludeTrailingBackslash(profile) : std::string("\\");
    // For a program C:\Tools\app.exe the folder is "<profile>\Bugbeacon\app\", so a log "app.bcr"
    // would be looked for there.
    const std::string folder =
        root + "Bugbeacon\\" + ChangeFileExt(ExtractFileName(ModuleFileName(nullptr)), "") + "\\";
    if (!ForceDirectories(folder)) return fileName;
    const std::string working = folder + ExtractFileName(fileName);
    return CanOpen(working, readOnly) ? working : fileName;
}

TLogFile::TLogFile(const std::string& fileName, bool readOnly) : TLogFile() {
    fileName_ = GetWorkingFile(fileName, readOnly);
    if (!FileExists(fileName_)) return;
    const std::string text = ReadFileBytes(fileName_);
    LoadFromText(text);
    // Text that yields no report was not written as a log; Save moves it aside instead of
    // overwriting it.
    heldNoLog_ = !text.empty() && reports_.empty();
}

void TLogFile::Save() {
    if (heldNoLog_) {
        // Whatever the file held is not ours to overwrite.
        const std::string aside = AsideName(fileName_);
        // A failed move counts as an error only while the file is still there.
        if (!MoveFileExA(fileName_.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH) && FileExists(fileName_))
            throw EFCreateError("Cannot move \"" + fileName_ + "\" to \"" + aside + "\". " + LastErrorText());
        heldNoLog_ = false;
    }
    // Written in full beside the log first; a stale copy from a process that
    // died while saving is simply overwritten.
    const std::string temp = fileName_ + ".saving";
    const std::string text = FileText();
    {
        TScopedHandle f{
            CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
        if (!f) throw EFCreateError("Cannot create file \"" + temp + "\". " + LastErrorText());
        std::string_view rest = text;
        bool ok = true;
        while (ok && !rest.empty()) {
            // At most 1 MiB per call; requiring put > 0 ends the loop if a write reports success
            // but takes nothing.
            const DWORD chunk = rest.size() > 0x100000 ? 0x100000 : static_cast<DWORD>(rest.size());
            DWORD put = 0;
            ok = WriteFile(f.Get(), rest.data(), chunk, &put, nullptr) && put > 0;
            rest.remove_prefix(put);
        }
        if (!ok || !FlushFileBuffers(f.Get())) {
            // The error text is taken before the cleanup calls, which can change the last error;
            // the handle is let go before deleting because the file was opened without sharing.
            const std::string why = LastErrorText();
            f.Reset();
            DeleteFileA(temp.c_str());
            throw EWriteError("Cannot write file \"" + temp + "\". " + why);
        }
    }
    // The rename replaces the log in one step; if it fails, the temporary file is removed and the
    // old log stays as it was.
    if (!MoveFileExA(temp.c_str(), fileName_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const std::string why = LastErrorText();
        DeleteFileA(temp.c_str());
        throw EWriteError("Cannot replace file \"" + fileName_ + "\". " + why);
    }
}

void TLogFile::SaveXMLCopy(const std::string& fileName) {
    TStringList lines;
    lines.SetText(GetXML());
    WriteFileBytes(fileName, lines.Text());
}
