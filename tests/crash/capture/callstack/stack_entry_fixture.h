/*
 * Builds a complete TBeaconDebugInfo in one call, so test tables can list stack entries inline;
 * the offset defaults to 0 for entries without a source line.
 */
#pragma once
// A call-stack entry for tests, every field given.
#include <cstdint>

#include "crash/capture/callstack/call_stack.h"

inline TBeaconDebugInfo StackEntry(TBeaconDebugDetail detail, const TBeaconModuleInfo* module, std::uint32_t thread,
                                   bool caller, std::uint32_t address, const char* unit, const char* cls,
                                   const char* procedure, std::uint32_t line, std::uint32_t offset = 0) {
    TBeaconDebugInfo e;
    e.Detail = detail;
    e.Module = module;
    e.ThreadId = thread;
    e.CallerFlag = caller;
    e.Address = address;
    e.UnitName = unit;
    e.ClassName = cls;
    e.ProcedureName = procedure;
    e.Line = line;
    e.Offset = offset;
    return e;
}
