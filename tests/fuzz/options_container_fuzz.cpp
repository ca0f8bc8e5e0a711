// The reporter data readers ("BBDATA" resource and trailing block) on
// arbitrary bytes: a status for every input, never a fault, and data that
// reads as current-layout resource reads the same once written again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "crash/report/options.h"
#include "crash/report/options_container.h"

namespace {
// On failure the options must still hold their defaults; on success the unread Remainder can be no
// longer than the options area and the after-options block together.
void Load(TBeaconData& data) {
    TBeaconModuleOptions options("", false);
    if (!LoadOptionsFromBeaconData(data, options)) {
        if (!(options.Values() == TBeaconOptionValues{})) std::abort();
        return;
    }
    if (data.Remainder.size() > data.OptionsArea.size() + data.AfterOptionsBlock.size()) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(bytes), size);

    TBeaconData resource;
    if (ParseBeaconResource(input, resource) == TBeaconDataStatus::Ok) {
        // An Ok resource must carry the magic and a version no newer than the reader knows.
        if (resource.Version > BeaconDataVersion || !HasBeaconMagic(input)) std::abort();
        // Only current-layout data is rebuilt: its parts go through BuildBeaconResource and must
        // parse back Ok with the same options area, section table and after-options block.
        if (resource.Version >= BeaconCompressedOptionsVersion) {
            TBeaconData again;
            std::string rebuilt = BuildBeaconResource(resource.CompilationDate, resource.SectionTable,
                                                      resource.OptionsArea, resource.AfterOptionsBlock);
            if (ParseBeaconResource(rebuilt, again) != TBeaconDataStatus::Ok ||
                again.OptionsArea != resource.OptionsArea || again.SectionTable != resource.SectionTable ||
                again.AfterOptionsBlock != resource.AfterOptionsBlock)
                std::abort();
        }
        Load(resource);
    }

    TBeaconData block;
    if (ParseTrailingBlock(input, block) == TBeaconDataStatus::Ok) {
        // A trailing block's options area and 18 more bytes must fit inside the input it came
        // from.
        if (block.Version > BeaconDataVersion || block.OptionsArea.size() + 18 > size) std::abort();
        Load(block);
    }
    return 0;
}
