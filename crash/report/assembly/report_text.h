#pragma once
// A report's text as three parts: the general section, the tables (call
// stacks and modules), the CPU section.
#include <string>

#include "crash/report/options.h"

struct TReportText {
    std::string General, Tables, Cpu;
    // The general section, a CR LF, the tables, the CPU section.
    std::string Text() const { return General + "\r\n" + Tables + Cpu; }
};

// The program's custom text as a section of its own (numbered 7, its one
// item 7.1 without a name) behind the general section, of which it becomes
// a part. Nothing for an empty text.
void InsertCustomInformation(TReportText& report, const std::string& custom, const TBeaconModuleOptions& options);

// The user's steps to reproduce the error as a section of its own at the
// report's end, headed by the caption. Nothing for empty steps.
void AppendReproduceText(TReportText& report, const std::string& caption, const std::string& steps);
