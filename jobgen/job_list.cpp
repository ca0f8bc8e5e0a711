#include "jobgen/job_list.h"

#include "rt/paths.h"
#include "rt/strings.h"

std::string JobListHeader(std::int32_t jobCount) {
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
    std::string text;
    for (const std::string& item : items) {
        text += item;
        text += "\r\n";
    }
    return text;
}

std::string FolderOfPath(std::string_view path) {
    std::size_t slash = path.rfind('\\');
    if (slash == std::string_view::npos) return {};
    if (slash == 0 || path[slash - 1] == ':') return std::string(path.substr(0, slash + 1));
    return std::string(path.substr(0, slash));
}

std::string WithoutDrive(std::string_view folder) {
    if (folder.size() >= 2 && folder[1] == ':') return std::string(folder.substr(2));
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
    if (recreatePath) o += WithoutDrive(FolderOfPath(inputPath));
    return o;
}

std::string ScriptString(std::string_view value) {
    return ReplaceAll("\"" + std::string(value) + "\"", "\\", "\\\\");
}

std::string FillTemplate(std::string_view templateText, std::string_view inputPath, std::string_view outputFolder) {
    std::string_view o = outputFolder;
    while (!o.empty() && o.back() == '\\') o.remove_suffix(1);
    const std::string name = ExtractFileName(inputPath);
    const std::pair<const char*, std::string> placeholders[] = {
        {"<INAVI>", std::string(inputPath)},
        {"<INWAV>", ChangeFileExt(inputPath, ".wav")},
        {"<OUTAVI>", std::string(o) + "\\" + name},
        {"<OUTWAV>", std::string(o) + "\\" + ChangeFileExt(name, ".wav")},
    };
    std::string text(templateText);
    for (const auto& [placeholder, value] : placeholders) text = ReplaceAll(text, placeholder, ScriptString(value));
    return text;
}

std::string JobBlock(std::int32_t n, std::string_view inputPath, std::string_view outputFolder,
                     std::string_view filledTemplate) {
    std::string b;
    b += "// $job \"Job" + std::to_string(n) + "\"\n";
    b += "// $input \"" + std::string(inputPath) + "\"\n";
    b += "// $output \"" + std::string(outputFolder) + "\\" + ExtractFileName(inputPath) + "\"\n";
    b += "// $state 0\n";
    b += "// $start_time 0 0\n";
    b += "// $end_time 0 0\n";
    b += "// $script\n";
    b += "\n";
    b += filledTemplate;
    b += "\n";
    b += "// $endjob\n";
    b += "//\n";
    b += "//" + std::string(50, '-');
    return b;
}

std::string GenerationLogName(std::string_view jobListFile) {
    return ChangeFileExt(jobListFile, ExtractFileExt(jobListFile) + ".log");
}
