/*
 * Walks a folder for *.avi files and, when asked, its subfolders depth first, passing each full
 * path to the callback as it is found.
 */
#include "jobgen/source_scan_win.h"

#include "rt/files_win.h"

void ScanSourceFolder(const std::string& folder, bool recursive, const std::function<void(const std::string&)>& found) {
    for (const TSearchRec& e : FindEntries(folder + "\\*.avi", faReadOnly | faArchive))
        found(folder + "\\" + e.Name);
    if (!recursive) return;
    for (const TSearchRec& e : FindEntries(folder + "\\*.*", faDirectory))
        if ((e.Attr & faDirectory) && e.Name != "." && e.Name != "..")
            ScanSourceFolder(folder + "\\" + e.Name, true, found);
}
