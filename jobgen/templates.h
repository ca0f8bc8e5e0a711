#pragma once
// Template sets: folders under "templates\" beside the program, each with a
// template for video with audio and one for video only.
#include <string>
#include <string_view>
#include <vector>

inline constexpr char kTemplatesFolder[] = "templates\\";
inline constexpr char kDefaultSetName[] = "default";
inline constexpr char kVideoAudioFile[] = "videoaudio.cfg";
inline constexpr char kVideoOnlyFile[] = "videoonly.cfg";

// The working templates of a generation run; lines end in CR LF.
struct TTemplatePair {
    std::string VideoAudio;
    std::string VideoOnly;
};

// The built-in templates, written as the set "default".
const std::string& BuiltInVideoAudioTemplate();
const std::string& BuiltInVideoOnlyTemplate();

// program folder + "templates\" + name + "\"
std::string TemplateSetFolder(std::string_view programFolder, std::string_view setName);

// The message shown when a set lacks one of its files.
std::string MissingTemplatesMessage(std::string_view programFolder, std::string_view setName);

// The set to select: the one named like `remembered` (compared with `same`),
// else the first; -1 for an empty list.
template <class SameText>
int ChooseTemplateSet(const std::vector<std::string>& sets, std::string_view remembered, SameText same) {
    for (std::size_t i = 0; i < sets.size(); ++i)
        if (same(sets[i], remembered)) return static_cast<int>(i);
    return sets.empty() ? -1 : 0;
}
