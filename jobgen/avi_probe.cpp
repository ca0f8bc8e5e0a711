/*
 * Opens the file through the services, reads its record and asks for its first video stream; a
 * failed open or read, or a failed stream request the context does not ignore, rejects the file
 * through Reject. An ignored stream failure, or a same-named WAV found after the session has
 * ended, makes the file video with audio.
 */
#include "jobgen/avi_probe.h"

#include "rt/paths.h"
#include "rt/strings.h"

namespace {
// Pairs the services' Init and Exit, and releases the file, on every path.
class TProbeSession {
public:
    explicit TProbeSession(TAviServices& avi) : avi_(avi) { avi_.Init(); }
    ~TProbeSession() {
        // The file goes back before Exit ends the services.
        if (file) avi_.ReleaseFile(file);
        avi_.Exit();
    }
    void* file = nullptr;

private:
    TAviServices& avi_;
};
}  // namespace

TProbeOutcome ProbeAvi(TAviServices& avi, const std::string& path, const TProbeContext& context) {
    TProbeOutcome outcome;
    {
        TProbeSession session(avi);
        auto reject = [&](const char* pattern) {
            context.Reject(FormatS(pattern, path));
            return Rejected;
        };
        void* file = nullptr;
        if (avi.OpenFile(&file, path, kAviOpenMode) != 0 || !file) {
            // A handle returned along with a failing result is still released by the session.
            if (file) session.file = file;
            return reject(kOpenErrorPattern);
        }
        session.file = file;
        TAviFileInfo info{};
        if (avi.FileInfo(file, &info, sizeof info) != 0) return reject(kInfoErrorPattern);
        // Two or more streams give VideoAudio; one or zero give VideoOnly.
        outcome = info.Streams > 1 ? VideoAudio : VideoOnly;
        void* stream = nullptr;
        if (avi.GetStream(file, &stream, kStreamTypeVideo, 0) != 0 || !stream) {
            if (stream) avi.ReleaseStream(stream);
            if (!context.IgnoreVideoStreamError) return reject(kVideoStreamErrorPattern);
            outcome = VideoAudio;
        } else {
            avi.ReleaseStream(stream);
        }
    }
    if (context.FileExists(ChangeFileExt(path, ".wav"))) outcome = VideoAudio;
    return outcome;
}
