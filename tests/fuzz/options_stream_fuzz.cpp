// The options stream reader on arbitrary bytes of every data version: it
// either takes a prefix of the input or fails leaving the options untouched,
// and whatever it read saves and reads back to the same stream.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "crash/report/options.h"
#include "rt/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first two bytes pick the version: older generations and current.
    int pick = data[0] | data[1] << 8;
    int version = pick % 2 == 0 ? 398 + pick / 2 % 104 : 500 + pick / 2 % 4613;
    std::string_view stream(reinterpret_cast<const char*>(data) + 2, size - 2);

    TBeaconModuleOptions options("", false);
    std::size_t used;
    try {
        used = options.LoadFromStream(stream, version);
    } catch (const EReadError&) {
        if (!(options.Values() == TBeaconOptionValues{}) || options.SharedWriteLock() != 0) std::abort();
        return 0;
    }
    if (used > stream.size() || options.ErrorsNumberToSave() < 1) std::abort();

    std::string saved;
    options.SaveToStream(saved);
    TBeaconModuleOptions back("", false);
    if (back.LoadFromStream(saved, BeaconDataVersion) != saved.size()) std::abort();
    std::string again;
    back.SaveToStream(again);
    if (again != saved) std::abort();
    return 0;
}
