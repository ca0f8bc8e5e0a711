/*
 * Tests ProbeAvi against FakeAvi, a TAviServices that logs every call as text, fails one chosen
 * step with -1, and counts initialisation, open files and held streams up on success and down on
 * release. The table test runs each case on a fresh fake. It checks the outcome and the single
 * rejection message, and that rejecting happens while the services are still initialised. It also
 * checks that every counter returns to zero and that init and exit bracket the calls. The second
 * test pins the whole call sequence of a successful probe.
 */
#include "jobgen/avi_probe.h"

#include <gtest/gtest.h>

namespace {
// Services that fail at a chosen step and count what is held.
class FakeAvi : public TAviServices {
public:
    // failAt is the one call that returns -1; streams is what FileInfo reports.
    enum Step { None, Open, Info, Stream };
    Step failAt = None;
    std::uint32_t streams = 1;
    int inits = 0, files = 0, streamsHeld = 0;
    std::vector<std::string> calls;

    void Init() override { ++inits, calls.push_back("init"); }
    void Exit() override { --inits, calls.push_back("exit"); }
    long OpenFile(void** file, const std::string& path, unsigned mode) override {
        calls.push_back("open " + path + " " + std::to_string(mode));
        if (failAt == Open) return -1;
        *file = &files;
        ++files;
        return 0;
    }
    long FileInfo(void*, TAviFileInfo* info, long size) override {
        calls.push_back("info " + std::to_string(size));
        if (failAt == Info) return -1;
        info->Streams = streams;
        return 0;
    }
    long GetStream(void*, void** stream, std::uint32_t type, long index) override {
        calls.push_back("stream " + std::to_string(type) + " " + std::to_string(index));
        if (failAt == Stream) return -1;
        *stream = &streamsHeld;
        ++streamsHeld;
        return 0;
    }
    void ReleaseStream(void*) override { --streamsHeld, calls.push_back("release stream"); }
    void ReleaseFile(void*) override { --files, calls.push_back("release file"); }
};
}  // namespace

TEST(AviProbe, OutcomesMessagesAndEveryHandleReleased) {
    struct Case {
        FakeAvi::Step failAt;
        std::uint32_t streams;
        bool ignore;
        bool wavBeside;
        TProbeOutcome outcome;
        const char* message;
    };
    // One stream gives VideoOnly, two or a WAV beside give VideoAudio; open and info failures
    // reject even when ignoring, and a stream failure rejects unless ignored, in which case it
    // counts as VideoAudio.
    const Case cases[] = {
        {FakeAvi::None, 1, false, false, VideoOnly, nullptr},
        {FakeAvi::None, 2, false, false, VideoAudio, nullptr},
        {FakeAvi::None, 1, false, true, VideoAudio, nullptr},
        {FakeAvi::Open, 1, true, true, Rejected, "Не могу открыть \"C:\\v\\a.avi\""},
        {FakeAvi::Info, 1, true, false, Rejected, "Не могу узнать информацию об \"C:\\v\\a.avi\""},
        {FakeAvi::Stream, 1, false, true, Rejected, "Не могу открыть видео поток в \"C:\\v\\a.avi\""},
        {FakeAvi::Stream, 1, true, false, VideoAudio, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.failAt << " " << c.streams << " " << c.ignore << " " << c.wavBeside);
        FakeAvi avi;
        avi.failAt = c.failAt;
        avi.streams = c.streams;
        std::vector<std::string> messages, asked;
        TProbeContext context;
        context.IgnoreVideoStreamError = c.ignore;
        context.Reject = [&](const std::string& m) {
            messages.push_back(m);
            EXPECT_EQ(avi.inits, 1) << "rejected while the services are still open";
        };
        context.FileExists = [&](const std::string& p) {
            asked.push_back(p);
            return c.wavBeside;
        };
        EXPECT_EQ(ProbeAvi(avi, "C:\\v\\a.avi", context), c.outcome);
        EXPECT_EQ(avi.inits, 0);
        EXPECT_EQ(avi.files, 0);
        EXPECT_EQ(avi.streamsHeld, 0);
        EXPECT_EQ(avi.calls.front(), "init");
        EXPECT_EQ(avi.calls.back(), "exit");
        // Every case opens the path with mode 48 right after init, including those that fail
        // later.
        EXPECT_EQ(avi.calls[1], "open C:\\v\\a.avi 48");
        if (c.message)
            EXPECT_EQ(messages, std::vector<std::string>{c.message});
        else
            EXPECT_TRUE(messages.empty());
        // The WAV test is made only for files that were not rejected.
        EXPECT_EQ(asked, c.outcome == Rejected ? std::vector<std::string>{} : std::vector<std::string>{"C:\\v\\a.wav"});
    }
}

TEST(AviProbe, AsksForTheFirstVideoStreamWithTheFullRecord) {
    FakeAvi avi;
    TProbeContext context;
    context.Reject = [](const std::string&) {};
    context.FileExists = [](const std::string&) { return false; };
    ProbeAvi(avi, "x", context);
    // The info call passes 108 as the record size, the stream call asks for index 0, and the
    // stream is released before the file, both before exit.
    EXPECT_EQ(avi.calls, (std::vector<std::string>{"init", "open x 48", "info 108", "stream 1935960438 0",
                                                   "release stream", "release file", "exit"}));
}
