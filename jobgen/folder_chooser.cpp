/*
 * Turns a folder into the chooser's start, keeping drive roots whole.
 */
#include "jobgen/folder_chooser.h"

#include "rt/paths.h"

std::string InitialBrowseFolder(std::string_view folder) {
    std::string f = ExcludeTrailingBackslash(folder);
    if (f.size() == 2) f += '\\';
    return f;
}
