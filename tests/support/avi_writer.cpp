/*
 * Builds an AVI file in memory out of little-endian RIFF chunks. MakeAvi writes the main header,
 * then one 'strl' list per requested stream. It then interleaves one data chunk per stream for
 * each frame into 'movi', and records each chunk's offset and size in 'idx1' as it goes. Chunk
 * pads odd payloads, and List puts a four-character type in front, so the nesting follows the
 * order in which the strings are joined.
 */
#include "tests/support/avi_writer.h"

#include <cstdint>

namespace {
// Writes the value low byte first, as RIFF requires; Put16 does the same with two bytes.
void Put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
}
void Put16(std::string& s, std::uint16_t v) {
    s += static_cast<char>(v);
    s += static_cast<char>(v >> 8);
}
// The size field holds the unpadded payload length, but an odd payload gets one zero byte so the
// next chunk starts at an even offset; a 3-byte payload gives 4 + 4 + 3 + 1 = 12 bytes.
std::string Chunk(const char* id, const std::string& data) {
    std::string c(id, 4);
    Put32(c, static_cast<std::uint32_t>(data.size()));
    c += data;
    if (data.size() % 2) c += '\0';
    return c;
}
std::string List(const char* type, const std::string& data) { return Chunk("LIST", std::string(type, 4) + data); }

const int kWidth = 2, kHeight = 2, kFrameBytes = kWidth * kHeight * 3 + 2;  // rows padded to 4 bytes
const int kAudioBytes = 800;
}  // namespace

std::string MakeAvi(const std::vector<TAviStream>& streams, int frames) {
    std::string avih;
    Put32(avih, 40000);  // microseconds per frame: 25 frames per second
    Put32(avih, 0);
    Put32(avih, 0);
    Put32(avih, 0x10);  // has an index
    Put32(avih, static_cast<std::uint32_t>(frames));
    Put32(avih, 0);
    Put32(avih, static_cast<std::uint32_t>(streams.size()));
    Put32(avih, 4096);
    Put32(avih, kWidth);
    Put32(avih, kHeight);
    for (int i = 0; i < 4; ++i) Put32(avih, 0);

    std::string hdrl = Chunk("avih", avih);
    for (TAviStream s : streams) {
        const bool video = s == TAviStream::Video;
        // Type fourcc, then handler fourcc; audio leaves the handler as four zero bytes.
        std::string strh(video ? "vidsDIB " : "auds\0\0\0\0", 8);
        Put32(strh, 0);                       // flags
        Put16(strh, 0);                       // priority
        Put16(strh, 0);                       // language
        Put32(strh, 0);                       // initial frames
        Put32(strh, 1);                       // scale
        Put32(strh, video ? 25 : 8000);       // rate
        Put32(strh, 0);                       // start
        // Length is counted in rate units: frames for video, and bytes for audio because its
        // sample size is 1, so 2 frames give 1600.
        Put32(strh, static_cast<std::uint32_t>(video ? frames : frames * kAudioBytes));
        Put32(strh, video ? kFrameBytes : kAudioBytes);
        Put32(strh, 0xFFFFFFFF);              // quality
        Put32(strh, video ? 0 : 1);           // sample size
        Put16(strh, 0);
        Put16(strh, 0);
        Put16(strh, video ? kWidth : 0);
        Put16(strh, video ? kHeight : 0);
        std::string strf;
        if (video) {
            Put32(strf, 40);
            Put32(strf, kWidth);
            Put32(strf, kHeight);
            Put16(strf, 1);
            Put16(strf, 24);
            Put32(strf, 0);  // BI_RGB
            Put32(strf, kFrameBytes);
            for (int i = 0; i < 4; ++i) Put32(strf, 0);
        } else {
            Put16(strf, 1);  // PCM
            Put16(strf, 1);
            Put32(strf, 8000);
            Put32(strf, 8000);
            Put16(strf, 1);
            Put16(strf, 8);
            Put16(strf, 0);
        }
        hdrl += List("strl", Chunk("strh", strh) + Chunk("strf", strf));
    }

    std::string movi, idx1;
    // The first chunk sits at 4, and each chunk then adds its 8-byte header plus its padded
    // payload; a 14-byte video chunk moves the offset from 4 to 26.
    std::uint32_t offset = 4;  // from the 'movi' type field
    for (int f = 0; f < frames; ++f) {
        for (std::size_t i = 0; i < streams.size(); ++i) {
            const bool video = streams[i] == TAviStream::Video;
            // Stream 0 as video gives '00db', stream 1 as audio gives '01wb'.
            std::string id = "0" + std::to_string(i) + (video ? "db" : "wb");
            // Every payload byte of a frame holds one value, 10 for frame 0 and 50 for frame 1, so
            // frames can be told apart.
            std::string data(video ? kFrameBytes : kAudioBytes, static_cast<char>(f * 40 + 10));
            idx1 += id;
            Put32(idx1, 0x10);  // key frame
            Put32(idx1, offset);
            Put32(idx1, static_cast<std::uint32_t>(data.size()));
            std::string c = Chunk(id.c_str(), data);
            offset += static_cast<std::uint32_t>(c.size());
            movi += c;
        }
    }
    std::string body = "AVI " + List("hdrl", hdrl) + List("movi", movi) + Chunk("idx1", idx1);
    return Chunk("RIFF", body);
}
