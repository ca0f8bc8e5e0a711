/*
 * Maps each AVI service onto its Video for Windows call, casting the opaque handles to the
 * library's file and stream pointers and passing the results straight back.
 */
#include "jobgen/avi_services_win.h"

#include <windows.h>
#include <vfw.h>

// FileInfo hands the record over by cast, so the build stops unless both layouts have the same
// size.
static_assert(sizeof(AVIFILEINFOA) == sizeof(TAviFileInfo));

void TVfwAviServices::Init() { AVIFileInit(); }

void TVfwAviServices::Exit() { AVIFileExit(); }

long TVfwAviServices::OpenFile(void** file, const std::string& path, unsigned mode) {
    return AVIFileOpenA(reinterpret_cast<PAVIFILE*>(file), path.c_str(), mode, nullptr);
}

long TVfwAviServices::FileInfo(void* file, TAviFileInfo* info, long size) {
    return AVIFileInfoA(static_cast<PAVIFILE>(file), reinterpret_cast<AVIFILEINFOA*>(info), size);
}

long TVfwAviServices::GetStream(void* file, void** stream, std::uint32_t type, long index) {
    return AVIFileGetStream(static_cast<PAVIFILE>(file), reinterpret_cast<PAVISTREAM*>(stream), type, index);
}

void TVfwAviServices::ReleaseStream(void* stream) { AVIStreamRelease(static_cast<PAVISTREAM>(stream)); }

void TVfwAviServices::ReleaseFile(void* file) { AVIFileRelease(static_cast<PAVIFILE>(file)); }
