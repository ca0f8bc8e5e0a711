// tarnix.exe carries the crash reporter: it exports the reporter's entry
// points and starts it, with its stored options, before its main window.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <string>

#include "crash/report/options_win.h"
#include "rt/handle_win.h"
#include "tests/e2e/tarnix_app_win.h"

using namespace driver;

TEST(Reporter, TheProgramExportsTheReportersEntryPoints) {
    // Mapped by the system's loader, not run.
    HMODULE image = LoadLibraryExA(ProgramFromEnvironment("TARNIX_EXE").c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(image, nullptr);
    for (const char* name : {"ExceptionManager", "Bugbeacon_CallGeneralRaise", "Bugbeacon_CallExceptObject",
                             "SetBugbeaconState", "IsBugbeaconActive", "SetBugbeaconInThread",
                             "IsBugbeaconActiveInThread", "GetLastExceptionAddress", "GetLastExceptionObject"})
        EXPECT_NE(GetProcAddress(image, name), nullptr) << name;
    FreeLibrary(image);
}

TEST(Reporter, TheReporterRunsBeforeTheMainWindowWithItsStoredOptions) {
    TarnixApp app;
    app.Start();
    // The running program's module, and the options its reporter read from
    // it and published for the process.
    TScopedHandle modules{CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, app.Process().Id())};
    MODULEENTRY32 entry{sizeof entry};
    ASSERT_TRUE(Module32First(modules.Get(), &entry));
    std::string published;
    ASSERT_TRUE(ReadSharedOptionsBlock(app.Process().Id(), entry.hModule, published));

    TBeaconModuleOptionsEx stored("tarnix", false);
    HMODULE image = LoadLibraryExA(ProgramFromEnvironment("TARNIX_EXE").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(LoadModuleOptions(image, stored));
    FreeLibrary(image);
    EXPECT_TRUE(stored.ActivateLog());
    std::string stream;
    stored.SaveToStream(stream);
    EXPECT_EQ(published, "\x01" + stream);
    app.Exit();
    EXPECT_EQ(app.Process().ExitCode(), 0u);
}
