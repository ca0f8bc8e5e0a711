/*
 * Builds the pieces of the job list as strings: the header, one block per job with its template
 * filled, the output folder of a job and the log name. Paths are cut with plain backslash rules,
 * and script values are quoted with their backslashes doubled. The caller joins the header, the
 * blocks and the done line with JobListText.
 */
#include "jobgen/job_list.h"

#include "rt/paths.h"
#include "rt/strings.h"

std::string JobListHeader(std::int32_t jobCount) {
    // The count goes into $numjobs, so the header can only be made once every job has been
    // counted.
    return "// VirtualDub job list (Sylia script format)\n"
           "// This is a program generated file -- edit at your own risk.\n"
           "//\n"
           "// $numjobs " +
           std::to_string(jobCount) +
           "\n"
           "//\n"
           "\n";
}

std::string JobListText(const std::vector<std::string>& items) {
    std::size_t size = 0;
    // Two more bytes per item for CR LF, so the text is allocated once.
    for (const std::string& item : items) size += item.size() + 2;
    std::string text;
    text.reserve(size);
    for (const std::string& item : items) {
        text += item;
        text += "\r\n";
    }
    return text;
}

std::string FolderOfPath(std::string_view path) {
    std::size_t slash = path.rfind('\\');
    if (slash == std::string_view::npos) return {};
    // "C:\a.avi" gives "C:\", "\a.avi" gives "\", "C:\d\a.avi" gives "C:\d"; a path without a
    // backslash gives an empty folder.
    if (slash == 0 || path[slash - 1] == ':') return std::string(path.substr(0, slash + 1));
    return std::string(path.substr(0, slash));
}

std::string WithoutDrive(std::string_view folder) {
    if (folder.size() >= 2 && folder[1] == ':') return std::string(folder.substr(2));
    // "\\srv\share\d" gives "\d"; a share name with nothing after it, or a bare server, leaves
    // nothing.
    if (folder.substr(0, 2) == "\\\\") {
        std::size_t server = folder.find('\\', 2);
        if (server == std::string_view::npos) return {};
        std::size_t share = folder.find('\\', server + 1);
        if (share == std::string_view::npos) return {};
        return std::string(folder.substr(share));
    }
    return std::string(folder);
}

std::string JobOutputFolder(std::string_view outputFolderText, std::string_view inputPath, bool recreatePath) {
    std::string o = Trim(outputFolderText);
    // Output "D:\out" with input "C:\src\a.avi" gives "D:\out\src"; with input "C:\a.avi" it gives
    // "D:\out\".
    if (recreatePath) o += WithoutDrive(FolderOfPath(inputPath));
    return o;
}

std::string ScriptString(std::string_view value) {
    std::string s;
    s.reserve(value.size() + 8);
    s.push_back('"');
    for (char c : value) {
        s.push_back(c);
        // So "C:\a" becomes "C:\\a" inside the quotes.
        if (c == '\\') s.push_back('\\');
    }
    s.push_back('"');
    return s;
}

std::string FillTemplate(std::string_view templateText, std::string_view inputPath, std::string_view outputFolder) {
    // Trailing backslashes go, so the output names below get exactly one backslash before the file
    // name.
    std::string_view o = outputFolder;
    while (!o.empty() && o.back() == '\\') o.remove_suffix(1);
    const std::string name = ExtractFileName(inputPath);
    // One placeholder after the other, each over the text the one before
    // left: a value may itself hold a later placeholder. Values are formed
    // only for placeholders that occur.
    std::string text(templateText);
    auto replace = [&text](std::string_view placeholder, auto value) {
        if (text.find(placeholder) != std::string::npos) text = ReplaceAll(text, placeholder, ScriptString(value()));
    };
    replace("<INAVI>", [&] { return std::string(inputPath); });
    replace("<INWAV>", [&] { return ChangeFileExt(inputPath, ".wav"); });
    replace("<OUTAVI>", [&] { return std::string(o) + "\\" + name; });
    replace("<OUTWAV>", [&] { return std::string(o) + "\\" + ChangeFileExt(name, ".wav"); });
    return text;
}

std::string JobBlock(std::int32_t n, std::string_view inputPath, std::string_view outputFolder,
                     std::string_view filledTemplate) {
    const std::string name = ExtractFileName(inputPath);
    const std::string number = std::to_string(n);
    std::string b;
    b.reserve(filledTemplate.size() + 2 * inputPath.size() + outputFolder.size() + 200);
    b.append("// $job \"Job").append(number).append("\"\n");
    b.append("// $input \"").append(inputPath).append("\"\n");
    b.append("// $output \"").append(outputFolder).append("\\").append(name).append("\"\n");
    b.append("// $state 0\n"
             "// $start_time 0 0\n"
             "// $end_time 0 0\n"
             "// $script\n"
             "\n");
    b.append(filledTemplate);
    b.append("\n"
             "// $endjob\n"
             "//\n"
             "//");
    // The job's closing line is "//" followed by fifty dashes.
    b.append(50, '-');
    return b;
}

std::string GenerationLogName(std::string_view jobListFile) {
    // The extension is replaced by itself with ".log" after it.
    return ChangeFileExt(jobListFile, ExtractFileExt(jobListFile) + ".log");
}
