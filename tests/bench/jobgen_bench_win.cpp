// Benchmark of job list generation over a tree of small AVI files, against
// the floor of the same work: listing the tree and reading each file's first
// 4 KiB. Usage:
//   jobgen_bench make <folder> [files]   builds the tree (nested folders)
//   jobgen_bench generate <folder>       a whole generation run
//   jobgen_bench floor <folder>          listing and reading only
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "jobgen/avi_services_win.h"
#include "jobgen/job_generator_win.h"
#include "jobgen/source_scan_win.h"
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: jobgen_bench make|generate|floor <folder> [files]\n");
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
    } else {
        return 2;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %d files in %.3f s, %.0f files/s\n", mode.c_str(), files, s, files / s);
    return 0;
}
