/*
 * Holds the exact bytes of the two built-in template files. Tests compare them with the files
 * written on first start and with the hidden memo controls. <INAVI>, <OUTWAV> and <OUTAVI> are
 * placeholders, and the job list tests fill them in before comparing. Both texts include the macro
 * of shared lines, so changing one shared line changes both expected texts.
 */
#pragma once
// The built-in template set "default", byte for byte as the program writes it.

// Lines 4 to 18 of the video-with-audio template, which the video-only one
// repeats.
#define TARNIX_TEMPLATE_COMMON_LINES                               \
    "VirtualDub.audio.SetInterleave(1,500,1,0,0);\r\n"             \
    "VirtualDub.audio.SetClipMode(1,1);\r\n"                       \
    "VirtualDub.audio.SetConversion(48000,0,0,0,1);\r\n"           \
    "VirtualDub.audio.SetVolume();\r\n"                            \
    "VirtualDub.audio.SetCompression();\r\n"                       \
    "VirtualDub.video.SetDepth(24,24);\r\n"                        \
    "VirtualDub.video.SetMode(3);\r\n"                             \
    "VirtualDub.video.SetFrameRate(0,1);\r\n"                      \
    "VirtualDub.video.SetIVTC(0,0,-1,0);\r\n"                      \
    "VirtualDub.video.SetRange(0,0);\r\n"                          \
    "VirtualDub.video.SetCompression(0x35327664,0,10000,0);\r\n"   \
    "VirtualDub.video.filters.Clear();\r\n"                        \
    "VirtualDub.video.filters.Add(\"resize\");\r\n"                \
    "VirtualDub.video.filters.instance[0].Config(720,576,0);\r\n"  \
    "VirtualDub.subset.Delete();\r\n"

// The video-with-audio text saves <OUTWAV> while SetSource and SetMode are 1. It then sets both to
// 0 before saving <OUTAVI>.
inline constexpr char kVideoAudio[] =
    "VirtualDub.Open(<INAVI>,0,0);\r\n"
    "VirtualDub.audio.SetSource(1);\r\n"
    "VirtualDub.audio.SetMode(1);\r\n" TARNIX_TEMPLATE_COMMON_LINES
    "VirtualDub.SaveWAV(<OUTWAV>);\r\n"
    "VirtualDub.audio.SetSource(0);\r\n"
    "VirtualDub.audio.SetMode(0);\r\n"
    "VirtualDub.SaveAVI(<OUTAVI>);\r\n"
    "VirtualDub.Close();\r\n";

// Same as the text above but without the WAV pass: SetSource and SetMode are 0 from the start, and
// only <OUTAVI> is saved.
inline constexpr char kVideoOnly[] =
    "VirtualDub.Open(<INAVI>,0,0);\r\n"
    "VirtualDub.audio.SetSource(0);\r\n"
    "VirtualDub.audio.SetMode(0);\r\n" TARNIX_TEMPLATE_COMMON_LINES
    "VirtualDub.SaveAVI(<OUTAVI>);\r\n"
    "VirtualDub.Close();\r\n";
