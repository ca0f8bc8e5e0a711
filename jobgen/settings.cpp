/*
 * Reads and writes the settings as lines in a fixed order: output folder, template set, the four
 * options as "1" or "0", then the source folders. Parsing takes lines in that order until they run
 * out, so a short file keeps the defaults for the rest.
 */
#include "jobgen/settings.h"

#include <cstddef>

#include "rt/string_list.h"
#include "rt/strings.h"

TSettings ParseSettings(std::string_view fileText) {
    TSettings s;
    const std::vector<std::string> lines = SplitLines(fileText);
    std::size_t next = 0;
    auto take = [&](std::string& into) {
        if (next >= lines.size()) return false;
        into = lines[next++];
        return true;
    };
    std::string line;
    if (take(line)) s.OutputFolder = line;
    if (take(line)) s.TemplateSet = line;
    for (bool* option : {&s.RecreatePath, &s.SearchRecursive, &s.SuppressMessages, &s.IgnoreVideoStreamError})
        if (take(line)) *option = line == "1";
    std::vector<std::string> rows;
    for (; next < lines.size(); ++next) {
        // Blank lines are skipped and the others trimmed.
        if (lines[next].empty()) continue;
        rows.push_back(Trim(lines[next]));
    }
    // Keeps the one row that the struct promises.
    if (rows.empty()) rows.emplace_back();
    s.SourceFolders = std::move(rows);
    return s;
}

std::string FormatSettings(const TSettings& s) {
    std::vector<std::string> lines{s.OutputFolder, s.TemplateSet};
    for (bool option : {s.RecreatePath, s.SearchRecursive, s.SuppressMessages, s.IgnoreVideoStreamError})
        lines.emplace_back(option ? "1" : "0");
    for (const std::string& row : s.SourceFolders)
        if (!row.empty()) lines.push_back(row);
    return JoinLines(lines);
}
