/*
 * Keeps the template sets under the program folder. It writes the built-in "default" set when its
 * files are missing, lists the set folders, and loads one set's pair of templates for a generation
 * run.
 */
#include "jobgen/template_sets_win.h"

#include "rt/files_win.h"
#include "rt/string_list.h"

void EnsureDefaultSet(const std::string& programFolder) {
    const std::string folder = TemplateSetFolder(programFolder, kDefaultSetName);
    const std::pair<const char*, const std::string*> files[] = {
        {kVideoAudioFile, &BuiltInVideoAudioTemplate()},
        {kVideoOnlyFile, &BuiltInVideoOnlyTemplate()},
    };
    for (const auto& [name, text] : files) {
        const std::string path = folder + name;
        // Each file is checked on its own, so a set with only one of the files gets just the other
        // one written.
        if (FileExists(path)) continue;
        // The folder is created only when there is something to write.
        ForceDirectories(folder);
        WriteFileBytes(path, *text);
    }
}

std::vector<std::string> ListTemplateSets(const std::string& programFolder) {
    std::vector<std::string> sets;
    for (const TSearchRec& e : FindEntries(programFolder + kTemplatesFolder + "*.*", faDirectory))
        if ((e.Attr & faDirectory) && e.Name != "." && e.Name != "..") sets.push_back(e.Name);
    return sets;
}

std::optional<TTemplatePair> LoadTemplateSet(const std::string& programFolder, const std::string& setName) {
    const std::string folder = TemplateSetFolder(programFolder, setName);
    const std::string videoAudio = folder + kVideoAudioFile, videoOnly = folder + kVideoOnlyFile;
    // Both files are required; one without the other gives nothing.
    if (!FileExists(videoAudio) || !FileExists(videoOnly)) return std::nullopt;
    return TTemplatePair{AdjustLineBreaks(ReadFileBytes(videoAudio)), AdjustLineBreaks(ReadFileBytes(videoOnly))};
}
