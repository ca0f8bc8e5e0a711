#include "jobgen/job_generator_win.h"

#include <vector>

#include "jobgen/job_list.h"
#include "jobgen/source_scan_win.h"
#include "jobgen/template_sets_win.h"
#include "rt/files_win.h"

std::int32_t JobCount = 0;

namespace {
const char kEmptyOutputQuestion[] =
    "Вы не указали куда складывать готовые файлы\n"
    "Это значит, что они будут перезаписываться\n"
    "Вы действительно хотите ЭТОГО?";
const char kEmptyOutputCaption[] = "Пустой каталог для выходных файлов";
const char kErrorsSaved[] = "Во время создания скрипта возникли ошибки\r\nИнформация о них сохранена в файле ";
}  // namespace

TJobGenerator::TJobGenerator(TJobHost& host, std::string programFolder, TAviServices& avi)
    : host_(host), programFolder_(std::move(programFolder)), avi_(avi) {}

void TJobGenerator::Run() {
    host_.ErrorLines().Clear();
    const std::string setName = host_.TemplateSetName();
    std::optional<TTemplatePair> loaded = LoadTemplateSet(programFolder_, setName);
    if (!loaded) {
        host_.ShowInformation(MissingTemplatesMessage(programFolder_, setName));
        return;
    }
    templates_ = *loaded;
    host_.SetWorkingTemplates(templates_);
    if (host_.OutputFolderText().empty() && !host_.AskYesNo(kEmptyOutputQuestion, kEmptyOutputCaption)) return;

    std::vector<std::string> items;
    madeFolder_.clear();
    JobCount = 0;
    for (int row = 0; row < host_.SourceRowCount(); ++row)
        ScanSourceFolder(host_.SourceRow(row), host_.SearchRecursive(),
                         [&](const std::string& path) { items.push_back(BuildJob(path)); });
    items.insert(items.begin(), JobListHeader(JobCount));
    items.emplace_back(kJobListDone);

    std::optional<std::string> file = host_.ChooseJobListFile();
    if (!file) return;
    // A failure here is not caught: it ends the run in the application's
    // error handling, before the log and the message.
    WriteFileBytes(*file, JobListText(items));
    items.clear();

    if (host_.ErrorLines().Empty() || file->empty()) return;
    const std::string logFile = GenerationLogName(*file);
    try {
        WriteFileBytes(logFile, host_.ErrorLines().Text());
    } catch (...) {
        // The message names the log even when it could not be written.
    }
    host_.ShowInformation(kErrorsSaved + logFile);
}

void TJobGenerator::Reject(const std::string& message) {
    if (!host_.SuppressMessages()) host_.ShowError(message);
    host_.ErrorLines().Add(message);
}

std::string TJobGenerator::BuildJob(const std::string& inputPath) {
    TProbeContext context;
    context.IgnoreVideoStreamError = host_.IgnoreVideoStreamError();
    context.Reject = [this](const std::string& message) { Reject(message); };
    context.FileExists = [](const std::string& path) { return FileExists(path); };
    const TProbeOutcome outcome = ProbeAvi(avi_, inputPath, context);
    if (outcome == Rejected) return {};

    const std::string& templateText = outcome == VideoOnly ? templates_.VideoOnly : templates_.VideoAudio;
    const std::int32_t n = ++JobCount;
    const bool recreate = host_.RecreatePath();
    const std::string outputFolder = JobOutputFolder(host_.OutputFolderText(), inputPath, recreate);
    // A folder that cannot be made is not reported; the job is written anyway.
    // The files of one source folder share their output folder: it is made
    // once, not once a file.
    if (recreate && !outputFolder.empty() && outputFolder != madeFolder_ && ForceDirectories(outputFolder))
        madeFolder_ = outputFolder;
    return JobBlock(n, inputPath, outputFolder, FillTemplate(templateText, inputPath, outputFolder));
}
