#pragma once
// The entry point a debugging memory manager calls to turn the return
// addresses it recorded for a block into text (memory_manager_trace.h).
#include <cstdint>

// Writes a line per return address (at most maxDepth lines, from the first
// maxDepth entries, ended early by an unreadable entry) into buffer, without
// a terminating zero; the buffer holds 257 characters per line. When the
// reporter is not installed, writes a line that says so instead. Returns the
// end of the text.
extern "C" __declspec(dllexport) char* FastMM_LogStackTrace(const std::uint32_t* returnAddresses,
                                                            std::uint32_t maxDepth, char* buffer, bool showLibraries,
                                                            bool showPackages, bool showOffset);
