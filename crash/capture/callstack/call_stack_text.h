#pragma once
// The call-stack table as text, for the log and the report, and the title
// rows of the threads whose stacks a list holds.
#include <cstdint>
#include <string>
#include <vector>

#include "crash/capture/callstack/call_stack.h"
#include "crash/capture/thread_facts.h"
#include "crash/report/options.h"
#include "rt/string_list.h"

// Appends the table of the entries with names: a rule, the column titles
// (the options' customised texts), a rule, one row per entry, a rule. Columns
// are as wide as their widest cell; the address column at least 8. Nothing
// for a null list or null options, or when no entry has names.
void CallStackToStrings(const TBeaconStackList* list, const TBeaconModuleOptions* options, TStringList& strings);

// The same table with a title row, as wide as the table, before the first
// row of each thread's block.
void CallStackToStringsWithTitles(const TBeaconStackList* list, const TBeaconModuleOptions* options,
                                  TThreadFactsSource& threads, TStringList& strings);

// The line cell: the line, with "[offset]" when offsets are shown; empty for
// line 0.
std::string CallStackLineText(const TBeaconDebugInfo& entry, bool showOffset);

enum TThreadTitleKind : std::uint8_t {
    ttkExceptionThread,  // the block of the list's first entry
    ttkRunningThread,    // a thread's own stack
    ttkCallingThread,    // the stack copy of the thread that resumed it
};

// A run of shown entries of one thread (same thread ID and caller flag).
struct TThreadBlock {
    int FirstEntry = 0;  // index in the list
    TThreadTitleKind Kind = ttkExceptionThread;
    std::uint32_t ThreadId = 0;
};

// Where title rows go: before the first shown entry and before every shown
// entry whose thread or caller flag differs from the previous shown one's.
std::vector<TThreadBlock> ThreadBlocks(const TBeaconStackList& list);

// The report indents its titles by one blank and always names the class;
// the dialog does neither.
enum class TThreadTitleForm : std::uint8_t { Report, Dialog };

// "<kind>: ID=<id>; Priority=<p>[; Class=<name>][; [Main]]" in the options'
// customised texts.
std::string ThreadTitleText(const TBeaconModuleOptions& options, const TThreadBlock& block, const TThreadFacts& facts,
                            TThreadTitleForm form);
