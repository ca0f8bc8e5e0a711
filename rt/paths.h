#pragma once
// Windows path arithmetic on plain strings: a path's parts end at the last
// backslash or drive colon.
#include <string>
#include <string_view>
#include <vector>

// Everything up to and including the last backslash or colon.
std::string ExtractFilePath(std::string_view path);
// Everything after the last backslash or colon.
std::string ExtractFileName(std::string_view path);
// From the last "." after the last backslash or colon; empty when none.
std::string ExtractFileExt(std::string_view path);
// Cuts the extension off (if any) and appends `ext`.
std::string ChangeFileExt(std::string_view path, std::string_view ext);

std::string IncludeTrailingBackslash(std::string_view path);
// Removes one trailing backslash, if there is one.
std::string ExcludeTrailingBackslash(std::string_view path);

// A path cut into its root and the names below it.
struct TPathParts {
    // "C:\", "C:" (the current folder of a drive), "\\srv\share\",
    // "\\?\C:\", "\\?\UNC\srv\share\", "\" (the current drive's root) or
    // empty (the current folder).
    std::string Root;
    std::vector<std::string> Names;
};

// Splits at backslashes and slashes. Empty names (doubled separators) and "."
// are dropped; ".." takes back the name before it and never climbs above an
// absolute root.
TPathParts SplitPath(std::string_view path);

// Every folder that must exist for the path to exist, outermost first, from
// the first name below the root to the path itself, joined with single
// backslashes. Empty for a bare root.
std::vector<std::string> FolderChain(std::string_view path);
