#pragma once
// What the log of a report is asked for.
#include <string>

#include "crash/report/log/log_store.h"
#include "crash/report/options.h"

// The values of the items that tell duplicates apart (2.2 to 2.5) and the
// application's version (1.3), as the report itself wrote them.
TLogStoreRequest LogStoreRequestFor(const std::string& reportText, const TBeaconModuleOptions& options);
