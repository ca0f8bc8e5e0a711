#pragma once
// One generation run of the job list, free of any window: it reads its inputs
// and asks its questions through the host.
#include <cstdint>
#include <optional>
#include <string>

#include "jobgen/avi_probe.h"
#include "jobgen/templates.h"
#include "rt/string_list.h"

// Number of jobs of the run in progress (or of the last one).
extern std::int32_t JobCount;

class TJobHost {
public:
    virtual ~TJobHost() = default;

    virtual std::string TemplateSetName() const = 0;
    virtual std::string OutputFolderText() const = 0;
    virtual bool RecreatePath() const = 0;
    virtual bool SearchRecursive() const = 0;
    virtual bool SuppressMessages() const = 0;
    virtual bool IgnoreVideoStreamError() const = 0;
    virtual int SourceRowCount() const = 0;
    virtual std::string SourceRow(int row) const = 0;

    // Keeps the templates loaded for the run.
    virtual void SetWorkingTemplates(const TTemplatePair& templates) = 0;
    virtual TStringList& ErrorLines() = 0;

    // A question answered Yes (true) or No: No is the default, warning icon.
    virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
    // A rejected file: caption "Error", OK, stop icon.
    virtual void ShowError(const std::string& text) = 0;
    // Plain information with the application's title.
    virtual void ShowInformation(const std::string& text) = 0;
    // The save dialog: the confirmed file name, or nothing after a cancel
    // (which also forgets the name offered next time).
    virtual std::optional<std::string> ChooseJobListFile() = 0;
};

class TJobGenerator {
public:
    TJobGenerator(TJobHost& host, std::string programFolder, TAviServices& avi);

    // The whole run of "Создать скрипт".
    void Run();
    // The job block of one file, empty when the probe rejects it.
    std::string BuildJob(const std::string& inputPath);

private:
    void Reject(const std::string& message);

    TJobHost& host_;
    std::string programFolder_;
    TAviServices& avi_;
    TTemplatePair templates_;
    // The output folder the last job made (or found) in this run.
    std::string madeFolder_;
};
