// The probe against the system's real AVI file services.
#include <gtest/gtest.h>

#include "jobgen/avi_probe.h"
#include "jobgen/avi_services_win.h"
#include "rt/files_win.h"
#include "tests/support/avi_writer.h"
#include "tests/support/driver_win.h"

namespace {
// Outcome of one probe and the messages it rejected with, in order.
struct ProbeRun {
    TProbeOutcome outcome;
    std::vector<std::string> messages;
};

// Each call makes its own system-backed services, and FileExists looks at the real disk, so
// dub.wav beside dub.avi decides that case.
ProbeRun Probe(const std::string& path, bool ignore = false) {
    TVfwAviServices avi;
    ProbeRun run{};
    TProbeContext c;
    c.IgnoreVideoStreamError = ignore;
    c.Reject = [&](const std::string& m) { run.messages.push_back(m); };
    c.FileExists = [](const std::string& p) { return FileExists(p); };
    run.outcome = ProbeAvi(avi, path, c);
    return run;
}
}  // namespace

// Files built by MakeAvi from chosen streams, plus files the services cannot read as AVI.
TEST(AviProbeOnTheSystem, ClassesRealFiles) {
    driver::TTempFolder dir;
    // Kept whole so cut.avi can be its first 100 bytes.
    const std::string both = MakeAvi({TAviStream::Video, TAviStream::Audio});
    WriteFileBytes(dir / "both.avi", both);
    WriteFileBytes(dir / "video.avi", MakeAvi({TAviStream::Video}));
    WriteFileBytes(dir / "audio.avi", MakeAvi({TAviStream::Audio}));
    WriteFileBytes(dir / "text.avi", "this is not a video\r\n");
    WriteFileBytes(dir / "empty.avi", "");
    WriteFileBytes(dir / "cut.avi", both.substr(0, 100));
    WriteFileBytes(dir / "dub.avi", MakeAvi({TAviStream::Video}));
    // Only the WAV file's existence is checked, so it can be empty.
    WriteFileBytes(dir / "dub.wav", "");

    struct Case {
        const char* file;
        bool ignore;
        TProbeOutcome outcome;
        const char* pattern;  // of the rejection message, or null
    };
    // Audio-only files fail at the video stream and pass as VideoAudio when that error is ignored;
    // text, empty, truncated and missing files fail at open.
    const Case cases[] = {
        {"both.avi", false, VideoAudio, nullptr},
        {"video.avi", false, VideoOnly, nullptr},
        {"dub.avi", false, VideoAudio, nullptr},  // a WAV file beside it
        {"audio.avi", false, Rejected, "Не могу открыть видео поток в \"%s\""},
        {"audio.avi", true, VideoAudio, nullptr},
        {"text.avi", false, Rejected, "Не могу открыть \"%s\""},
        {"empty.avi", false, Rejected, "Не могу открыть \"%s\""},
        {"cut.avi", false, Rejected, "Не могу открыть \"%s\""},
        {"missing.avi", false, Rejected, "Не могу открыть \"%s\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir / c.file;
        ProbeRun run = Probe(path, c.ignore);
        EXPECT_EQ(run.outcome, c.outcome);
        if (c.pattern) {
            std::string expected = c.pattern;
            // The pattern's %s becomes the full path of the case's file.
            expected.replace(expected.find("%s"), 2, path);
            EXPECT_EQ(run.messages, std::vector<std::string>{expected});
        } else {
            EXPECT_TRUE(run.messages.empty());
        }
    }
}
