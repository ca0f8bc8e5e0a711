#pragma once
// Windows path arithmetic on plain strings: a path's parts end at the last
// backslash or drive colon.
#include <string>
#include <string_view>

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
