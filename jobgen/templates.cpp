/*
 * Builds the two built-in job scripts from a shared block of lines, and forms the folder path and
 * the missing-file message for a named template set.
 */
#include "jobgen/templates.h"

#include <initializer_list>

namespace {
// Lines 4 to 18 of the video-with-audio template, shared by both.
const std::initializer_list<const char*> kCommonLines = {
    "VirtualDub.audio.SetInterleave(1,500,1,0,0);",
    "VirtualDub.audio.SetClipMode(1,1);",
    "VirtualDub.audio.SetConversion(48000,0,0,0,1);",
    "VirtualDub.audio.SetVolume();",
    "VirtualDub.audio.SetCompression();",
    "VirtualDub.video.SetDepth(24,24);",
    "VirtualDub.video.SetMode(3);",
    "VirtualDub.video.SetFrameRate(0,1);",
    "VirtualDub.video.SetIVTC(0,0,-1,0);",
    "VirtualDub.video.SetRange(0,0);",
    "VirtualDub.video.SetCompression(0x35327664,0,10000,0);",
    "VirtualDub.video.filters.Clear();",
    "VirtualDub.video.filters.Add(\"resize\");",
    "VirtualDub.video.filters.instance[0].Config(720,576,0);",
    "VirtualDub.subset.Delete();",
};

// Joins every line of every group in order, each ending in CR LF; no groups, or empty groups, add
// nothing.
std::string Lines(std::initializer_list<std::initializer_list<const char*>> groups) {
    std::string text;
    for (const auto& group : groups)
        for (const char* line : group) {
            text += line;
            text += "\r\n";
        }
    return text;
}
}  // namespace

const std::string& BuiltInVideoAudioTemplate() {
    // Built once on the first call, so the returned reference stays valid for the rest of the
    // program; the angle-bracket placeholders are kept as written.
    static const std::string text = Lines({
        {"VirtualDub.Open(<INAVI>,0,0);", "VirtualDub.audio.SetSource(1);", "VirtualDub.audio.SetMode(1);"},
        kCommonLines,
        {"VirtualDub.SaveWAV(<OUTWAV>);", "VirtualDub.audio.SetSource(0);", "VirtualDub.audio.SetMode(0);",
         "VirtualDub.SaveAVI(<OUTAVI>);", "VirtualDub.Close();"},
    });
    return text;
}

const std::string& BuiltInVideoOnlyTemplate() {
    // Opens the same way but with audio source and mode 0, and saves only the AVI, with no WAV
    // step.
    static const std::string text = Lines({
        {"VirtualDub.Open(<INAVI>,0,0);", "VirtualDub.audio.SetSource(0);", "VirtualDub.audio.SetMode(0);"},
        kCommonLines,
        {"VirtualDub.SaveAVI(<OUTAVI>);", "VirtualDub.Close();"},
    });
    return text;
}

// No separator is added before "templates\", so programFolder must already end in one: "C:\App\"
// and "default" give "C:\App\templates\default\".
std::string TemplateSetFolder(std::string_view programFolder, std::string_view setName) {
    std::string f(programFolder);
    f += kTemplatesFolder;
    f += setName;
    f += '\\';
    return f;
}

std::string MissingTemplatesMessage(std::string_view programFolder, std::string_view setName) {
    // Names both files, then the set folder without a trailing backslash.
    std::string m = "Отсутствуют файлы \"videoaudio.cfg\" и \"videoonly.cfg\"\nВ каталоге ";
    m += programFolder;
    m += kTemplatesFolder;
    m += setName;
    return m;
}
