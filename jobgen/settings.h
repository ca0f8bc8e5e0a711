#pragma once
// The remembered settings of the main window and their file "dirs.cfg": the
// output folder, the template set, four options and the source folders, one
// per line.
#include <string>
#include <string_view>
#include <vector>

struct TSettings {
    std::string OutputFolder;
    // Empty: no set remembered, the first set is chosen.
    std::string TemplateSet;
    bool RecreatePath = true;
    bool SearchRecursive = false;
    bool SuppressMessages = false;
    bool IgnoreVideoStreamError = false;
    // At least one row; an empty row stands for no folder.
    std::vector<std::string> SourceFolders{std::string()};
};

inline constexpr char kSettingsFileName[] = "dirs.cfg";

// Reads the settings from the file's text; lines it lacks keep the defaults.
TSettings ParseSettings(std::string_view fileText);
// The file's text: six lines, then every source folder that is not empty,
// each line followed by CR LF.
std::string FormatSettings(const TSettings& settings);
