// The archive extractor on arbitrary bytes, taken both as a gzip stream and
// as tar data: it may raise its errors, but every path it hands on must stay
// below the target folder once Windows has read it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "crash/delivery/tar_reader.h"
#include "crash/delivery/tgz.h"
#include "crash/delivery/zlib_codec.h"

namespace {
// Walks the path the way Windows resolves it (trailing dots and blanks of a
// part dropped, "." stays, ".." climbs) and fails when it leaves the folder
// or names something that is not a plain file there.
void CheckInside(const std::string& path) {
    if (path.empty() || path.find_first_of(":/") != std::string::npos || path[0] == '\\') std::abort();
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        start = end + 1;
        while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
        if (part.empty()) std::abort();  // "", ".", "..", "...", ". "
        for (unsigned char c : part)
            if (c < 32 || c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*') std::abort();
    }
}

struct TCheckingSink : TTarSink {
    void MakeFolder(const std::string& path) override { CheckInside(path); }
    void WriteFile(const std::string& path, std::string_view, double) override { CheckInside(path); }
};

void Extract(std::string_view tar) {
    TCheckingSink sink;
    try {
        ExtractTar(tar, sink);
    } catch (const ETGZError&) {
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Extract(bytes);
    try {
        Extract(ExtractGZipStream(bytes));
    } catch (const EZLibError&) {
    }
    return 0;
}
