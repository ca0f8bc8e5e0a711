/*
 * Handles a failure of the reporter itself. It asks the user, and on Yes writes a plain-text
 * details file next to the program and returns that file's path. The details combine the failure
 * stage, the program path, the last exception any hook recorded, the last internal error and, when
 * a report is published, its text.
 */
#include "crash/capture/flow/internal_error_win.h"

#include <windows.h>

#include "crash/capture/flow/beacon_error.h"
#include "crash/capture/flow/exception_record.h"
#include "crash/capture/intercept/capture_fields_win.h"
#include "crash/capture/exception_object.h"
#include "rt/files_win.h"
#include "rt/paths.h"
#include "rt/strings.h"

namespace {

std::string Details(const std::string& failure) {
    std::string text = "Internal error at stage " + failure + "\r\n";
    text += "Program: " + ModuleFileName(nullptr) + "\r\n";
    const TLastException last = LastException();
    text += "Exception: " + ExceptionClassName(last.Object) + " at " +
            IntToHex(static_cast<std::uint32_t>(last.Address), 8) + "\r\n";
    text += "Message: " + ExceptionMessage(last.Object) + "\r\n";
    text += "Last reporter error: " + GetLastBugbeaconErrorMsg() + "\r\n";
    if (const TBeaconExceptionRecord* record = CurrentExceptionRecord())
        if (!record->ReportText.empty()) text += "\r\n" + record->ReportText + "\r\n";
    text += "\r\nPlease send this file to " + std::string(kReporterMakerAddress) + ".\r\n";
    return text;
}

}  // namespace

std::string HandleInternalError(const std::string& failure) {
    const std::string question = FormatS(
        "Error: '%s'\r\n\r\nThis is an internal Bugbeacon bug.\r\nDo you want to send the bug information to Bugbeacon "
        "author?",
        failure);
    // Any answer other than Yes, including closing the box, returns empty and writes nothing.
    if (MessageBoxA(nullptr, question.c_str(), "Probably internal bug",
                    MB_YESNO | MB_ICONERROR | MB_TASKMODAL | MB_TOPMOST) != IDYES)
        return {};
    // Not the log's own name: the details would replace the stored reports.
    const std::string file = ChangeFileExt(ModuleFileName(nullptr), "_internal.bcr");
    const std::string text = Details(failure);
    // CREATE_ALWAYS replaces a details file left by an earlier failure; no sharing is allowed
    // while it is written.
    HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    DWORD written = 0;
    // The name is returned whenever the file could be created, whatever WriteFile reports.
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(h);
    return file;
}
