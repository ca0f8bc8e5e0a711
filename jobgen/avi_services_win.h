#pragma once
// The Video for Windows AVI file services of the system (AVIFIL32).
#include "jobgen/avi_probe.h"

class TVfwAviServices : public TAviServices {
public:
    void Init() override;
    void Exit() override;
    long OpenFile(void** file, const std::string& path, unsigned mode) override;
    long FileInfo(void* file, TAviFileInfo* info, long size) override;
    long GetStream(void* file, void** stream, std::uint32_t type, long index) override;
    void ReleaseStream(void* stream) override;
    void ReleaseFile(void* file) override;
};
