/*
 * Formats the report's two tables as text. Call stacks come pre-formatted from
 * CallStackToStringsWithTitles, and only an empty result is framed here. Modules go through
 * TTextTable: every row is fitted first to fix the column widths, then the rules, the title row
 * and the padded rows are written, so all lines come out the same length.
 */
#include "crash/report/assembly/report_tables.h"

#include <algorithm>
#include <array>

#include "crash/capture/callstack/call_stack_text.h"
#include "crash/report/assembly/report_dates.h"
#include "rt/paths.h"
#include "rt/strings.h"

namespace {

// Pads with blanks to the width but never cuts a longer value.
std::string Padded(const std::string& value, std::size_t width) {
    return value.size() >= width ? value : value + std::string(width - value.size(), ' ');
}

// A table of "|cell|cell|" rows, each column as wide as its widest cell.
template <std::size_t N>
class TTextTable {
public:
    using TCells = std::array<std::string, N>;
    // Column widths start at the titles' lengths, so a column is never narrower than its title.
    explicit TTextTable(const TCells& titles) : titles_(titles) {
        for (std::size_t k = 0; k < N; ++k) widths_[k] = titles[k].size();
    }
    void Widen(std::size_t column, std::size_t width) { widths_[column] = std::max(widths_[column], width); }
    void Fit(const TCells& cells) {
        for (std::size_t k = 0; k < N; ++k) Widen(k, cells[k].size());
    }
    std::size_t Width(std::size_t column) const { return widths_[column]; }
    // One dash per character plus one per column separator (N + 1 bars), so a rule is exactly as
    // long as a row. For example, widths 3 and 5 give 10 dashes and "|abc|hello|".
    std::string Rule() const {
        std::size_t total = N + 1;
        for (std::size_t w : widths_) total += w;
        return std::string(total, '-');
    }
    std::string Row(const TCells& cells) const {
        std::string row = "|";
        for (std::size_t k = 0; k < N; ++k) row += Padded(cells[k], widths_[k]) + "|";
        return row;
    }
    std::string TitleRow() const { return Row(titles_); }

private:
    TCells titles_;
    std::array<std::size_t, N> widths_{};
};

// The rule is one character longer than the title to cover the colon.
std::string TitleAndRule(const std::string& title) {
    return title + ":\r\n" + std::string(title.size() + 1, '-') + "\r\n";
}

}  // namespace

std::string CallStackSection(const TBeaconStackList* list, const TBeaconModuleOptions& options,
                             TThreadFactsSource& threads) {
    std::string text = options.GetCustomizedTexts(mtDialog_CallStackHeader) + ":\r\n";
    TStringList table;
    CallStackToStringsWithTitles(list, &options, threads, table);
    // Only when the call-stack text has no rows does this build a frame with the column titles.
    // The address column is widened to 8.
    if (table.Empty()) {
        TTextTable<6> empty({options.GetCustomizedTexts(mtCallStack_Address), options.GetCustomizedTexts(mtCallStack_Name),
                             options.GetCustomizedTexts(mtCallStack_Unit), options.GetCustomizedTexts(mtCallStack_Class),
                             options.GetCustomizedTexts(mtCallStack_Procedure),
                             options.GetCustomizedTexts(mtCallStack_Line)});
        empty.Widen(0, 8);
        table.Add(empty.Rule());
        table.Add(empty.TitleRow());
        table.Add(empty.Rule());
    }
    return text + table.Text() + "\r\n";
}

// The size is rounded to the nearest KiB: 1535 bytes gives "1 Kb" and 1536 gives "2 Kb". A
// LastModified of 0 leaves the date cell empty, and the given GMT offset replaces the date's own
// offset.
TModuleRow ModuleRowOf(const TBeaconModuleInfo& module, int gmtOffsetMinutes) {
    TModuleRow row;
    row.Handle = module.Handle;
    row.Name = ExtractFileName(module.FileName);
    row.Description = module.FileDescription;
    row.Version = module.FileVersion;
    row.Size = std::to_string((static_cast<std::uint64_t>(module.FileSize) + 512) / 1024) + " Kb";
    row.LastModifiedDays = module.LastModified;
    if (module.LastModified != 0) {
        TReportDate date = ReportDateOfDays(module.LastModified);
        date.GmtOffsetMinutes = gmtOffsetMinutes;
        row.LastModified = FormatReportDate(date);
    }
    row.Path = module.FileName;
    return row;
}

std::string ModulesSection(const std::vector<TModuleRow>& rows, const TBeaconModuleOptions& options) {
    const std::string title = options.GetCustomizedTexts(mtDialog_ModulesHeader);
    // Without the option, only the title and its rule are written, and the rows are ignored.
    if (!options.LogOptions().Contains(loSaveModulesSection)) return TitleAndRule(title) + "\r\n";
    auto text = [&](TMessageType t) { return options.GetCustomizedTexts(t); };
    TTextTable<7> table({text(mtModules_Handle), text(mtModules_Name), text(mtModules_Description),
                         text(mtModules_Version), text(mtModules_Size), text(mtModules_LastModified),
                         text(mtModules_Path)});
    // The handle column is at least 8 wide.
    table.Widen(0, 8);
    auto cells = [&](const TModuleRow& r, std::size_t handleDigits) -> TTextTable<7>::TCells {
        return {IntToHex(r.Handle, static_cast<int>(handleDigits)), r.Name, r.Description, r.Version, r.Size,
                r.LastModified, r.Path};
    };
    // The first pass measures 8-digit handles to fix every width. The second pass asks IntToHex
    // for as many digits as column 0 ended up wide, so a wider title gives longer handles.
    for (const TModuleRow& r : rows) table.Fit(cells(r, 8));
    std::string out = title + ":\r\n" + table.Rule() + "\r\n" + table.TitleRow() + "\r\n" + table.Rule() + "\r\n";
    for (const TModuleRow& r : rows) out += table.Row(cells(r, table.Width(0))) + "\r\n";
    return out + table.Rule() + "\r\n\r\n";
}
