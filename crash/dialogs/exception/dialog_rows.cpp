/*
 * Turns captured call-stack entries and module records into the rows the dialog's grouped list
 * view shows. CallStackPageRows first blanks, in a copy of the list, the detail of every entry the
 * call-stack options reject. It then walks that copy, opening a title row whenever an entry is the
 * first of the next thread block and adding one six-text row per named entry. ModulesPageRows maps
 * each module record to a seven-text row. Images come from CallStackRowImage and ModuleRowImage,
 * and dates from DialogDate.
 */
#include "crash/dialogs/exception/dialog_rows.h"

#include <cstdio>

#include "crash/capture/callstack/call_stack_text.h"
#include "crash/report/assembly/report_dates.h"
#include "rt/paths.h"
#include "rt/strings.h"

namespace {

// Matches the six texts each call-stack entry row gets, so blank, separator and title rows line up
// with entry rows.
constexpr std::size_t kCallStackColumns = 6;

std::string DialogDate(double days) {
    // A day count of zero gives an empty cell rather than a date.
    if (days == 0) return {};
    const TReportDate d = ReportDateOfDays(days);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.Year, d.Month, d.Day, d.Hour, d.Minute,
                  d.Second);
    return text;
}

TDialogListRow BlankRow() {
    TDialogListRow row;
    row.Texts.assign(kCallStackColumns, std::string());
    return row;
}

}  // namespace

std::string ShortVersion(std::string_view version) {
    const std::size_t first = version.find('.');
    if (first == std::string_view::npos) return std::string(version);
    // The search for the second dot starts just past the first. For "10.0.3" the dots sit at 2 and
    // 4, giving "10.0.x"; for "1.2" there is no second dot, so it comes back unchanged.
    const std::size_t second = version.find('.', first + 1);
    if (second == std::string_view::npos) return std::string(version);
    return std::string(version.substr(0, second + 1)) + "x";
}

int CallStackRowImage(const TBeaconDebugInfo& entry) {
    // A known source outranks the module's kind, and an entry without a module counts as a
    // library.
    if (entry.Detail == ddSourceCode) return driSource;
    if (!entry.Module) return driLibrary;
    switch (entry.Module->ModuleType) {
    case mtMainModule:
        return driProgram;
    case mtBorlandPackage:
        return driPackage;
    default:
        return driLibrary;
    }
}

int ModuleRowImage(std::string_view fileName) {
    // The extension is upper-cased before comparing, so ".exe" and ".Exe" both give the program
    // image; any other extension, or none, gives the library image.
    const std::string ext = UpperCase(ExtractFileExt(fileName));
    if (ext == ".EXE") return driProgram;
    if (ext == ".BPL" || ext == ".DPL") return driPackage;
    return driLibrary;
}

std::vector<TDialogListRow> CallStackPageRows(const TBeaconStackList& list, const TBeaconModuleOptions& options,
                                              TThreadFactsSource& threads) {
    // Entries the options hide are left out as the report leaves them out:
    // hidden in a copy, so that the blocks still know the list's first entry.
    const TBeaconDebugDetails accepted = AcceptedDetails(options.CallStackOptions());
    TBeaconStackList shown;
    for (int i = 0; i < list.Count(); ++i) {
        TBeaconDebugInfo entry = list[i];
        // A rejected entry keeps its place with ddNone rather than being dropped, so indices in
        // the copy match the list's, and IsNamedDetail skips it below.
        if (!(accepted & DetailBit(entry.Detail))) entry.Detail = ddNone;
        shown.Add(std::move(entry));
    }
    const bool showOffset = options.CallStackOptions().Contains(csoShowProcedureOffset);
    // The blocks are computed over the filtered copy, so their FirstEntry values are indices into
    // shown, compared with i below.
    const std::vector<TThreadBlock> blocks = ThreadBlocks(shown);

    std::vector<TDialogListRow> rows;
    std::size_t nextBlock = 0;
    for (int i = 0; i < shown.Count(); ++i) {
        const TBeaconDebugInfo& e = shown[i];
        if (!IsNamedDetail(e.Detail)) continue;
        // Blocks are taken in order, and nextBlock advances only when the current entry is exactly
        // the next block's first entry.
        if (nextBlock < blocks.size() && blocks[nextBlock].FirstEntry == i) {
            const TThreadBlock& block = blocks[nextBlock++];
            // A separator row ends the groups above it, so each thread's own
            // stack starts a group at the top level again.
            if (e.CallerFlag && !rows.empty()) rows.push_back(BlankRow());
            TDialogListRow title = BlankRow();
            title.Group = true;
            title.GroupCaption =
                ThreadTitleText(options, block, threads.ThreadFacts(block.ThreadId), TThreadTitleForm::Dialog);
            title.Data = e.CallerFlag ? 1 : 0;
            rows.push_back(std::move(title));
        }
        TDialogListRow row;
        // The address is written as 8 hex digits, and an entry without a module gets an empty
        // module cell.
        row.Texts = {IntToHex(e.Address, 8),
                     e.Module ? ExtractFileName(e.Module->FileName) : std::string(),
                     e.UnitName,
                     e.ClassName,
                     e.ProcedureName,
                     CallStackLineText(e, showOffset)};
        row.Image = CallStackRowImage(e);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<TDialogListRow> ModulesPageRows(const std::vector<TModuleRow>& rows) {
    std::vector<TDialogListRow> out;
    out.reserve(rows.size());
    for (const TModuleRow& m : rows) {
        TDialogListRow row;
        row.Texts = {IntToHex(m.Handle, 8),           m.Name, m.Description, ShortVersion(m.Version), m.Size,
                     DialogDate(m.LastModifiedDays), m.Path};
        row.Image = ModuleRowImage(m.Name);
        out.push_back(std::move(row));
    }
    return out;
}
