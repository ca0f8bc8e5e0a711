/*
 * Matches an exception against the filter's class list, pairing each class with the message at the
 * same index.
 */
#include "crash/capture/flow/exception_filter.h"

#include "rt/strings.h"

TFilterEntry FindFilterEntry(const TExceptionObject& object, const TStringList& classNames,
                             const TStringList& messages) {
    TFilterEntry entry;
    for (int i = 0; i < classNames.Count(); ++i) {
        const std::string name = Trim(classNames[i]);
        // Blank entries are skipped but still use up an index; a class past the end of the message
        // list gets no message.
        if (name.empty() || !ExceptionDescendsFrom(object, name)) continue;
        entry.Found = true;
        if (i < messages.Count()) entry.Message = messages[i];
        return entry;
    }
    return entry;
}
