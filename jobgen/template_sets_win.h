#pragma once
// Template sets on disk.
#include <optional>
#include <string>
#include <vector>

#include "jobgen/templates.h"

// Writes each built-in file of the set "default" that is missing; files that
// exist are left as they are. A file that cannot be written raises.
void EnsureDefaultSet(const std::string& programFolder);

// The set folders under "templates\", in listing order; hidden and system
// folders are left out.
std::vector<std::string> ListTemplateSets(const std::string& programFolder);

// The set's two templates with every line break made CR LF, or nothing when
// either file is missing. A file that exists but cannot be read raises.
std::optional<TTemplatePair> LoadTemplateSet(const std::string& programFolder, const std::string& setName);
