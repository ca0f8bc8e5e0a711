// Base64 decoding of arbitrary text: never a byte past the decoded size, the
// string form always that long, and encoded bytes always come back.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "crash/delivery/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const std::size_t decoded = CalcDecodedSize(text, size);
    if (size % 4 != 0 && decoded != 0) std::abort();
    if (decoded > size / 4 * 3) std::abort();

    // An exact-size heap buffer: one byte too many is an ASan report.
    auto out = std::make_unique<char[]>(decoded);
    if (Base64Decode(text, size, out.get()) > decoded) std::abort();

    std::string s = Base64DecodeString(std::string_view(text, size));
    if (s.size() != decoded) std::abort();

    std::string encoded = Base64EncodeToString(data, size);
    if (encoded.size() != CalcEncodedSize(size) || Base64DecodeString(encoded) != std::string(text, size)) std::abort();
    return 0;
}
