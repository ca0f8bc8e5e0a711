#pragma once
// The folder that the folder chooser opens on.
#include <string>
#include <string_view>

// One trailing backslash removed; a bare drive ("C:") gets its root back.
std::string InitialBrowseFolder(std::string_view folder);
