#pragma once
// The request for the steps that reproduce the error, shown after the
// exception dialog.
#include <windows.h>

#include <string>

#include "crash/report/options.h"

// Whether the request is shown: the options ask for it, the program has
// windows (neither a web application nor a console program), the report is
// new, and it is sent or logged.
bool ReproduceRequestWanted(const TBeaconModuleOptions& options, bool windowedApplication, bool duplicate,
                            bool sendChoice);

// Shows the request modally; the user's text, trimmed (empty when the
// window was closed otherwise than by its button).
std::string ShowReproduceRequest(const TBeaconModuleOptions& options, HINSTANCE resources = nullptr);
