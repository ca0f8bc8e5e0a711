// Debug data from a module is outside bytes: a lookup of any address in any
// data must stay inside the data, with or without a key, in every version.
#include <cstdint>
#include <memory>
#include <string_view>

#include "crash/capture/callstack/debug_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    const std::uint16_t versions[] = {300, 423, 450, 501, 5112};
    const std::uint16_t version = versions[data[0] % 5];
    std::uint32_t rva = 0;
    for (int i = 1; i < 5; ++i) rva = rva << 8 | data[i];
    static const TCipherKey key = MakeCipherKey("");
    // An exact-size copy: one byte read too many is an ASan report.
    auto copy = std::make_unique<char[]>(size - 5);
    std::copy(data + 5, data + size, copy.get());
    TSourceLocation where;
    LookupSourceLocation(std::string_view(copy.get(), size - 5), {version, data[0] & 0x80 ? nullptr : &key}, rva, where);
    return 0;
}
