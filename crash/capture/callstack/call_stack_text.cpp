#include "crash/capture/callstack/call_stack_text.h"

#include <algorithm>
#include <array>

#include "rt/paths.h"
#include "rt/strings.h"

namespace {

constexpr int kColumns = 6;
constexpr std::array<TMessageType, kColumns> kHeaders{mtCallStack_Address, mtCallStack_Name,      mtCallStack_Unit,
                                                      mtCallStack_Class,   mtCallStack_Procedure, mtCallStack_Line};

using TCells = std::array<std::string, kColumns>;

TCells Cells(const TBeaconDebugInfo& e, bool showOffset) {
    return {IntToHex(e.Address, 8),
            e.Module ? ExtractFileName(e.Module->FileName) : std::string(),
            e.UnitName,
            e.ClassName,
            e.ProcedureName,
            CallStackLineText(e, showOffset)};
}

std::string Padded(const std::string& value, std::size_t width) {
    return value.size() >= width ? value : value + std::string(width - value.size(), ' ');
}

class TTable {
public:
    TTable(const TBeaconStackList& list, const TBeaconModuleOptions& options) : list_(list) {
        showOffset_ = options.CallStackOptions().Contains(csoShowProcedureOffset);
        widths_.fill(0);
        widths_[0] = 8;
        for (int i = 0; i < list.Count(); ++i) {
            if (!IsNamedDetail(list[i].Detail)) continue;
            ++shown_;
            TCells c = Cells(list[i], showOffset_);
            for (int k = 0; k < kColumns; ++k) widths_[k] = std::max(widths_[k], c[k].size());
        }
        for (int k = 0; k < kColumns; ++k) {
            headers_[k] = options.GetCustomizedTexts(kHeaders[k]);
            widths_[k] = std::max(widths_[k], headers_[k].size());
        }
        std::size_t total = 7;
        for (std::size_t w : widths_) total += w;
        rule_ = std::string(total, '-');
    }

    bool Empty() const { return shown_ == 0; }
    const std::string& Rule() const { return rule_; }
    std::string Row(const TCells& cells) const {
        std::string row = "|";
        for (int k = 0; k < kColumns; ++k) row += Padded(cells[k], widths_[k]) + "|";
        return row;
    }
    std::string HeaderRow() const { return Row(headers_); }
    std::string EntryRow(int index) const { return Row(Cells(list_[index], showOffset_)); }
    // A row that spans the table.
    std::string WideRow(const std::string& text) const { return "|" + Padded(text, rule_.size() - 2) + "|"; }

private:
    const TBeaconStackList& list_;
    bool showOffset_ = false;
    int shown_ = 0;
    std::array<std::size_t, kColumns> widths_;
    TCells headers_;
    std::string rule_;
};

void Render(const TBeaconStackList* list, const TBeaconModuleOptions* options, TThreadFactsSource* threads,
            TStringList& strings) {
    if (!list || !options) return;
    TTable table(*list, *options);
    if (table.Empty()) return;
    strings.Add(table.Rule());
    strings.Add(table.HeaderRow());
    strings.Add(table.Rule());
    std::vector<TThreadBlock> blocks;
    if (threads) blocks = ThreadBlocks(*list);
    std::size_t nextBlock = 0;
    for (int i = 0; i < list->Count(); ++i) {
        if (!IsNamedDetail((*list)[i].Detail)) continue;
        if (nextBlock < blocks.size() && blocks[nextBlock].FirstEntry == i) {
            const TThreadBlock& block = blocks[nextBlock++];
            strings.Add(table.WideRow(
                ThreadTitleText(*options, block, threads->ThreadFacts(block.ThreadId), TThreadTitleForm::Report)));
        }
        strings.Add(table.EntryRow(i));
    }
    strings.Add(table.Rule());
}

}  // namespace

std::string CallStackLineText(const TBeaconDebugInfo& entry, bool showOffset) {
    if (entry.Line == 0) return {};
    std::string text = std::to_string(entry.Line);
    if (showOffset) text += "[" + std::to_string(entry.Offset) + "]";
    return text;
}

void CallStackToStrings(const TBeaconStackList* list, const TBeaconModuleOptions* options, TStringList& strings) {
    Render(list, options, nullptr, strings);
}

void CallStackToStringsWithTitles(const TBeaconStackList* list, const TBeaconModuleOptions* options,
                                  TThreadFactsSource& threads, TStringList& strings) {
    Render(list, options, &threads, strings);
}

std::vector<TThreadBlock> ThreadBlocks(const TBeaconStackList& list) {
    std::vector<TThreadBlock> blocks;
    const TBeaconDebugInfo* previous = nullptr;
    for (int i = 0; i < list.Count(); ++i) {
        const TBeaconDebugInfo& e = list[i];
        if (!IsNamedDetail(e.Detail)) continue;
        if (!previous || previous->ThreadId != e.ThreadId || previous->CallerFlag != e.CallerFlag) {
            // The failing thread's block holds the list's first entry, shown
            // or not; every other block is a running thread or a copy.
            const TBeaconDebugInfo& first = list[0];
            const bool exceptionThread =
                blocks.empty() && first.ThreadId == e.ThreadId && first.CallerFlag == e.CallerFlag;
            TThreadTitleKind kind = exceptionThread ? ttkExceptionThread
                                    : e.CallerFlag  ? ttkRunningThread
                                                    : ttkCallingThread;
            blocks.push_back({i, kind, e.ThreadId});
        }
        previous = &e;
    }
    return blocks;
}

std::string ThreadTitleText(const TBeaconModuleOptions& options, const TThreadBlock& block, const TThreadFacts& facts,
                            TThreadTitleForm form) {
    auto text = [&](TMessageType t) { return options.GetCustomizedTexts(t); };
    static constexpr std::array<TMessageType, 3> kTitles{mtCallStack_ExceptionThread, mtCallStack_RunningThread,
                                                         mtCallStack_CallingThread};
    std::string title = form == TThreadTitleForm::Report ? " " : "";
    title += text(kTitles[block.Kind]) + ": ";
    title += text(mtCallStack_ThreadID) + "=" + std::to_string(block.ThreadId) + "; ";
    title += text(mtCallStack_ThreadPriority) + "=" + (facts.Registered ? std::to_string(facts.Priority) : "??");
    if (form == TThreadTitleForm::Report || !facts.ClassName.empty())
        title += "; " + text(mtCallStack_ThreadClass) + "=" + facts.ClassName;
    if (facts.MainThread) title += "; [" + text(mtCallStack_MainThread) + "]";
    return title;
}
