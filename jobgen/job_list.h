#pragma once
// The VirtualDub job list: its header, the job block of one file, the output
// names and the filling of a template. Items of the list may hold LF line
// breaks; the file puts CR LF after every item.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr char kJobListDone[] = "// $done";

std::string JobListHeader(std::int32_t jobCount);

// The file's bytes: every item followed by CR LF.
std::string JobListText(const std::vector<std::string>& items);

// The folder of a path: everything before its last backslash, which stays
// when it follows a drive colon or starts the path.
std::string FolderOfPath(std::string_view path);

// A folder without its drive ("C:") or share ("\\srv\share") part.
std::string WithoutDrive(std::string_view folder);

// The output folder of one job: the output folder text trimmed, plus the
// input's folder without its drive when the path is recreated.
std::string JobOutputFolder(std::string_view outputFolderText, std::string_view inputPath, bool recreatePath);

// A value as a script string: in quotes, every backslash doubled.
std::string ScriptString(std::string_view value);

// The template with <INAVI>, <INWAV>, <OUTAVI> and <OUTWAV> replaced, in that
// order, for the input path and the job's output folder.
std::string FillTemplate(std::string_view templateText, std::string_view inputPath, std::string_view outputFolder);

// The job block of job number n.
std::string JobBlock(std::int32_t n, std::string_view inputPath, std::string_view outputFolder,
                     std::string_view filledTemplate);

// The generation log beside the job list: ".log" appended after the
// extension ("batch.jobs" gives "batch.jobs.log", "batch" gives "batch.log").
std::string GenerationLogName(std::string_view jobListFile);
