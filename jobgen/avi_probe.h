#pragma once
// Classes an AVI file by what the AVI file services can open in it: video
// with audio, video only, or rejected.
#include <cstdint>
#include <functional>
#include <string>

enum TProbeOutcome { Rejected = 0, VideoOnly = 1, VideoAudio = 2 };

// The file information record of the AVI file services.
struct TAviFileInfo {
    std::uint32_t MaxBytesPerSec, Flags, Caps, Streams, SuggestedBufferSize, Width, Height, Scale, Rate, Length,
        EditCount;
    char FileType[64];
};
static_assert(sizeof(TAviFileInfo) == 108);

inline constexpr unsigned kAviOpenMode = 0x30;
inline constexpr std::uint32_t kStreamTypeVideo = 0x73646976;  // "vids"

// The AVI file services, one call each; results are 0 on success.
class TAviServices {
public:
    virtual ~TAviServices() = default;
    virtual void Init() = 0;
    virtual void Exit() = 0;
    virtual long OpenFile(void** file, const std::string& path, unsigned mode) = 0;
    virtual long FileInfo(void* file, TAviFileInfo* info, long size) = 0;
    virtual long GetStream(void* file, void** stream, std::uint32_t type, long index) = 0;
    virtual void ReleaseStream(void* stream) = 0;
    virtual void ReleaseFile(void* file) = 0;
};

inline constexpr char kOpenErrorPattern[] = "Не могу открыть \"%s\"";
inline constexpr char kInfoErrorPattern[] = "Не могу узнать информацию об \"%s\"";
inline constexpr char kVideoStreamErrorPattern[] = "Не могу открыть видео поток в \"%s\"";

struct TProbeContext {
    bool IgnoreVideoStreamError = false;
    // Receives the message of a rejected file.
    std::function<void(const std::string& message)> Reject;
    std::function<bool(const std::string& path)> FileExists;
};

// Every handle obtained is released and the services are left on every path.
TProbeOutcome ProbeAvi(TAviServices& avi, const std::string& path, const TProbeContext& context);
