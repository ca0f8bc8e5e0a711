// The whole report for exceptions the reporter captured, made while the
// exception is handed to the manager, as the exception flow makes it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "crash/report/log/log_item.h"
#include "crash/report/assembly/report_assembly_win.h"
#include "crash/report/assembly/report_step.h"
#include "rt/exception.h"
#include "rt/strings.h"
#include "tests/crash/capture/intercept/intercept_fixtures_win.h"

using namespace fixtures;

namespace {

// noinline keeps a frame of its own, so its name can appear as "|ThrowForReport" in the reported
// stack.
__attribute__((noinline)) void ThrowForReport() { throw EConvertError("cannot convert 'x'"); }

__attribute__((noinline)) void ReadNullForReport() {
    // The volatile read through null cannot be optimised away, so it raises the access violation
    // the fault test needs.
    volatile int* p = nullptr;
    (void)*p;
}

// The sections as the log's reader finds them (by its marks).
struct TSections {
    std::string General, CallStack, Cpu;
};

// mark is the '-' ending a table rule line that is followed by a line starting with '|'. markLine
// is the start of that rule line, and titleLine the start of the line above it. General is
// everything before the title, and CallStack runs from the rule line to the first '-' followed by
// a blank line. Cpu is whatever follows the second blank line after mark. With no mark, all
// sections stay empty.
TSections FindSections(const std::string& text) {
    TSections s;
    const std::size_t mark = text.find("-\r\n|");
    if (mark == std::string::npos) return s;
    const std::size_t markLine = text.rfind("\r\n", mark) + 2;
    const std::size_t titleLine = text.rfind("\r\n", markLine - 3) + 2;
    s.General = TrimRight(text.substr(0, titleLine));
    const std::size_t tableEnd = text.find("-\r\n\r\n", markLine);
    s.CallStack = text.substr(markLine, tableEnd + 1 - markLine);
    std::size_t at = mark;
    for (int i = 0; i < 2 && at != std::string::npos; ++i) {
        at = text.find("\r\n\r\n", at);
        if (at != std::string::npos) at += 4;
    }
    if (at != std::string::npos) s.Cpu = text.substr(at);
    return s;
}

std::string ItemValue(const std::string& general, const std::string& number) {
    // Needs a CRLF before the two spaces, so an item on the text's very first line is never found.
    const std::size_t at = general.find("\r\n  " + number + " ");
    if (at == std::string::npos) return "<absent>";
    // The value is the text after the first ": " following the item number, up to the end of that
    // line.
    const std::size_t value = general.find(": ", at) + 2;
    return general.substr(value, general.find("\r\n", value) - value);
}

class ReportCapture : public TRecordingTest {
protected:
    void SetUp() override {
        TRecordingTest::SetUp();
        // The callback runs at the handoff, so the report is assembled while the exception is
        // being handed to the manager. The context is copied there, and hasContext records whether
        // one came with the handoff.
        OnHandoff = [this](const TExceptionHandoff& h) {
            report = AssembleReport(h);
            address = ReportedAddress(h);
            if (h.Context) {
                context = *h.Context;
                hasContext = true;
            }
        };
    }
    TReportText report;
    std::uintptr_t address = 0;
    CONTEXT context{};
    bool hasContext = false;
};

TEST_F(ReportCapture, AThrowGivesEverySectionInTheLogsLayout) {
    ASSERT_TRUE(LoopCatch(&ThrowForReport));
    ASSERT_EQ(Handoffs().size(), 1u);
    EXPECT_EQ(ReportAssemblyStep.load(), rsDone);
    const std::string text = report.Text();
    // rfind at position 0 checks that the text starts with the header and the Application title.
    EXPECT_EQ(text.rfind("Bugbeacon 5.1.12\r\n\r\nApplication:\r\n", 0), 0u) << text.substr(0, 200);
    const TSections s = FindSections(text);
    ASSERT_FALSE(s.CallStack.empty()) << text;
    EXPECT_EQ(s.General, TrimRight(report.General));

    // Item 2.2 is the reported address as eight hex digits, the same value the handoff yielded.
    EXPECT_EQ(ItemValue(s.General, "2.2"), IntToHex(address, 8));
    EXPECT_EQ(ItemValue(s.General, "2.3"), "report_tests.exe");
    EXPECT_EQ(ItemValue(s.General, "2.4"), "EConvertError");
    EXPECT_EQ(ItemValue(s.General, "2.5"), "cannot convert 'x'.");
    EXPECT_EQ(ItemValue(s.General, "1.2"), "report_tests.exe");
    EXPECT_NE(ItemValue(s.General, "1.5"), "");  // the stored options' date
    EXPECT_EQ(ItemValue(s.General, "3.1"), "<absent>");  // a console program
    EXPECT_NE(ItemValue(s.General, "4.9").find(" bit"), std::string::npos);

    // The failing thread's stack, named from the program's debug data.
    EXPECT_NE(s.CallStack.find("| Exception Thread: ID=" + std::to_string(GetCurrentThreadId()) + ";"),
              std::string::npos)
        << s.CallStack;
    EXPECT_NE(s.CallStack.find("|ThrowForReport"), std::string::npos) << s.CallStack;
    EXPECT_NE(s.CallStack.find("report_capture_win_test.cpp"), std::string::npos);

    // Modules: this program and kernel32, by their handles.
    const std::size_t modules = text.find("Modules Information:\r\n");
    ASSERT_NE(modules, std::string::npos);
    const std::string moduleText = text.substr(modules, text.find("\r\n\r\n", modules) - modules);
    EXPECT_NE(moduleText.find("|" + IntToHex(reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr)), 8) +
                              "|report_tests.exe"),
              std::string::npos)
        << moduleText;
    EXPECT_NE(moduleText.find("|" + IntToHex(reinterpret_cast<std::uintptr_t>(GetModuleHandleA("kernel32.dll")), 8) +
                              "|kernel32.dll"),
              std::string::npos);

    // The CPU section where the log's reader looks for it: the context's
    // registers and the code at the exception address.
    ASSERT_TRUE(hasContext);
    EXPECT_EQ(s.Cpu.rfind("Registers:\r\n", 0), 0u) << s.Cpu;
    EXPECT_NE(s.Cpu.find("EAX: " + IntToHex(context.Eax, 8) + "   EDI: " + IntToHex(context.Edi, 8)),
              std::string::npos);
    EXPECT_NE(s.Cpu.find("EDX: " + IntToHex(context.Edx, 8) + "   EIP: " + IntToHex(context.Eip, 8)),
              std::string::npos);
    const std::vector<std::string> lines = SplitTextLines(s.Cpu);
    ASSERT_GE(lines.size(), 25u) << s.Cpu;
    std::string code;
    // The expected code bytes are read straight from memory at the reported address, so that
    // address must be readable code in this process.
    for (int i = 0; i < 16; ++i)
        code += " " + IntToHex(reinterpret_cast<const std::uint8_t*>(address)[i], 2);
    EXPECT_EQ(lines[9].substr(0, 10), IntToHex(context.Esp, 8) + ": ");
    EXPECT_EQ(lines[9].substr(21, 10 + code.size()), IntToHex(address, 8) + ": " + code);
}

// A manual-reset event, unsignalled until SetEvent, which keeps the waiting thread alive while the
// report is assembled.
HANDLE release = nullptr;

DWORD WINAPI WaitingThread(LPVOID) {
    WaitForSingleObject(release, INFINITE);
    return 0;
}

TEST_F(ReportCapture, OtherRegisteredThreadsHaveTheirOwnBlocks) {
    release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, &WaitingThread, nullptr, 0, &id);
    ASSERT_NE(thread, nullptr);
    // Gives the new thread time to start and block before the exception is raised.
    Sleep(50);
    ASSERT_TRUE(LoopCatch(&ThrowForReport));
    // Released only after the report is made. The thread is then joined before its handle and the
    // event are closed.
    SetEvent(release);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(release);
    const TSections s = FindSections(report.Text());
    EXPECT_NE(s.CallStack.find("| Exception Thread: ID=" + std::to_string(GetCurrentThreadId()) + ";"),
              std::string::npos);
    EXPECT_NE(s.CallStack.find("| Running Thread: ID=" + std::to_string(id) + ";"), std::string::npos)
        << s.CallStack;
}

TEST_F(ReportCapture, AFaultReportsItsAddressAndClass) {
    ASSERT_TRUE(LoopCatch(&ReadNullForReport));
    const TSections s = FindSections(report.Text());
    ASSERT_FALSE(s.CallStack.empty());
    // A null read is reported as EAccessViolation, and its EIP appears in the CPU section taken
    // from the copied context.
    EXPECT_EQ(ItemValue(s.General, "2.4"), "EAccessViolation");
    EXPECT_EQ(ItemValue(s.General, "2.2"), IntToHex(address, 8));
    EXPECT_NE(s.CallStack.find("|ReadNullForReport"), std::string::npos) << s.CallStack;
    ASSERT_TRUE(hasContext);
    EXPECT_NE(s.Cpu.find("EIP: " + IntToHex(context.Eip, 8)), std::string::npos);
}

}  // namespace
