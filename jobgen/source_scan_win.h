#pragma once
// The scan of one source folder for AVI files.
#include <functional>
#include <string>

// Calls `found` with F + "\" + name for every ordinary "*.avi" file of the
// folder (hidden and system files skipped), in listing order; then, when
// recursive, scans every visible subfolder the same way, depth first. A folder
// that cannot be listed yields nothing.
void ScanSourceFolder(const std::string& folder, bool recursive, const std::function<void(const std::string&)>& found);
