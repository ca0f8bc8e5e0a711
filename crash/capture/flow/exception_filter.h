#pragma once
// The exceptions the options keep out of reports: the first class of the
// list that the exception is or descends from picks the message shown in
// its place.
#include <string>

#include "crash/capture/exception_object.h"
#include "rt/string_list.h"

struct TFilterEntry {
    bool Found = false;
    std::string Message;  // empty: none is shown
};

TFilterEntry FindFilterEntry(const TExceptionObject& object, const TStringList& classNames,
                             const TStringList& messages);
