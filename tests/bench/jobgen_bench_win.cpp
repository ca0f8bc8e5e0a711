// Benchmark of job list generation over a tree of small AVI files, against
// the floor of the same work: listing the tree and reading each file's first
// 4 KiB. Usage:
//   jobgen_bench make <folder> [files]   builds the tree (nested folders)
//   jobgen_bench generate <folder>       a whole generation run
//   jobgen_bench floor <folder>          listing and reading only
//   jobgen_bench probe <folder>          listing and the AVI probe of every
//                                        file (with its .wav check): the part
//                                        of a run that is fixed per file
//   jobgen_bench phases <folder>         the time of each step of a job
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include <vector>

#include "jobgen/avi_services_win.h"
#include "jobgen/job_generator_win.h"
#include "jobgen/job_list.h"
#include "jobgen/source_scan_win.h"
#include "jobgen/template_sets_win.h"
#include "jobgen/templates.h"
#include "rt/files_win.h"
#include "tests/support/avi_writer.h"

namespace {

class BenchHost : public TJobHost {
public:
    explicit BenchHost(std::string root) : root_(std::move(root)) {}
    std::string TemplateSetName() const override { return "default"; }
    std::string OutputFolderText() const override { return root_ + "\\out"; }
    bool RecreatePath() const override { return true; }
    bool SearchRecursive() const override { return true; }
    bool SuppressMessages() const override { return true; }
    bool IgnoreVideoStreamError() const override { return false; }
    int SourceRowCount() const override { return 1; }
    std::string SourceRow(int) const override { return root_ + "\\tree"; }
    void SetWorkingTemplates(const TTemplatePair&) override {}
    TStringList& ErrorLines() override { return errors_; }
    bool AskYesNo(const std::string&, const std::string&) override { return true; }
    void ShowError(const std::string&) override {}
    void ShowInformation(const std::string&) override {}
    std::optional<std::string> ChooseJobListFile() override { return root_ + "\\out\\bench.jobs"; }

private:
    std::string root_;
    TStringList errors_;
};

void Make(const std::string& root, int files) {
    ForceDirectories(root + "\\templates\\default");
    WriteFileBytes(root + "\\templates\\default\\videoaudio.cfg", BuiltInVideoAudioTemplate());
    WriteFileBytes(root + "\\templates\\default\\videoonly.cfg", BuiltInVideoOnlyTemplate());
    ForceDirectories(root + "\\out");
    const std::string va = MakeAvi({TAviStream::Video, TAviStream::Audio}), vo = MakeAvi({TAviStream::Video});
    // 20 files a folder, folders nested three deep: tree\aN\bM\.
    for (int i = 0; i < files; ++i) {
        const int folder = i / 20;
        std::string dir = root + "\\tree\\a" + std::to_string(folder / 10) + "\\b" + std::to_string(folder % 10);
        ForceDirectories(dir);
        WriteFileBytes(dir + "\\clip" + std::to_string(i) + ".avi", i % 2 ? va : vo);
    }
}

int Floor(const std::string& root) {
    int files = 0;
    char buf[4096];
    ScanSourceFolder(root + "\\tree", true, [&](const std::string& path) {
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        DWORD got = 0;
        ReadFile(h, buf, sizeof buf, &got, nullptr);
        CloseHandle(h);
        ++files;
    });
    return files;
}

TProbeContext ProbeContext() {
    TProbeContext context;
    context.Reject = [](const std::string&) {};
    context.FileExists = [](const std::string& path) { return FileExists(path); };
    return context;
}

int Probe(const std::string& root) {
    int files = 0;
    TVfwAviServices avi;
    const TProbeContext context = ProbeContext();
    ScanSourceFolder(root + "\\tree", true, [&](const std::string& path) {
        ProbeAvi(avi, path, context);
        ++files;
    });
    return files;
}

// Each step of a job on its own, over the same files in chunks of 50 taken
// in turn, so that a change in the machine's load falls on every step alike.
int Phases(const std::string& root) {
    std::vector<std::string> paths;
    ScanSourceFolder(root + "\\tree", true, [&](const std::string& path) { paths.push_back(path); });
    const TTemplatePair templates = LoadTemplateSet(root + "\\", "default").value();
    const std::string output = root + "\\out";
    TVfwAviServices avi;
    const TProbeContext context = ProbeContext();
    std::vector<std::string> blocks;
    char buf[4096];
    using Clock = std::chrono::steady_clock;
    struct Step {
        const char* name;
        std::function<void(const std::string&)> run;
        double seconds = 0;
    };
    Step steps[] = {
        {"probe (open, info, stream, .wav)", [&](const std::string& p) { ProbeAvi(avi, p, context); }},
        {"output folder, made each time", [&](const std::string& p) { ForceDirectories(JobOutputFolder(output, p, true)); }},
        {"job text", [&](const std::string& p) {
             const std::string o = JobOutputFolder(output, p, true);
             blocks.push_back(JobBlock(1, p, o, FillTemplate(templates.VideoAudio, p, o)));
         }},
        {"floor: open and read 4 KiB", [&](const std::string& p) {
             HANDLE h = CreateFileA(p.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
             DWORD got = 0;
             ReadFile(h, buf, sizeof buf, &got, nullptr);
             CloseHandle(h);
         }},
    };
    for (std::size_t from = 0; from < paths.size(); from += 50) {
        const std::size_t to = std::min(paths.size(), from + 50);
        for (Step& step : steps) {
            const auto start = Clock::now();
            for (std::size_t i = from; i < to; ++i) step.run(paths[i]);
            step.seconds += std::chrono::duration<double>(Clock::now() - start).count();
        }
    }
    for (const Step& step : steps)
        std::printf("  %-34s %7.1f us a file\n", step.name, step.seconds / paths.size() * 1e6);
    return static_cast<int>(paths.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: jobgen_bench make|generate|floor|probe|phases <folder> [files]\n");
        return 2;
    }
    const std::string mode = argv[1], root = argv[2];
    const auto start = std::chrono::steady_clock::now();
    int files = 0;
    if (mode == "make") {
        files = argc > 3 ? std::atoi(argv[3]) : 2000;
        Make(root, files);
    } else if (mode == "generate") {
        BenchHost host(root);
        TVfwAviServices avi;
        TJobGenerator(host, root + "\\", avi).Run();
        files = JobCount + host.ErrorLines().Count();
    } else if (mode == "floor") {
        files = Floor(root);
    } else if (mode == "probe") {
        files = Probe(root);
    } else if (mode == "phases") {
        files = Phases(root);
    } else {
        return 2;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %d files in %.3f s, %.0f files/s\n", mode.c_str(), files, s, files / s);
    return 0;
}
