/*
 * Turns a module's reporter data into a TBeaconData and back, in both forms. ParseBeaconResource
 * and ParseTrailingBlock read the version and date, refuse data newer than BeaconDataVersion, and
 * leave the options stream at the start of OptionsArea. LoadOptionsFromBeaconData then reads that
 * stream into the options and keeps what follows it in Remainder. The two builders write the
 * current layouts that the parsers read back.
 */
#include "crash/report/options_container.h"

#include "crash/delivery/zlib_codec.h"
#include "crash/report/options.h"
#include "rt/byte_io.h"

namespace {

// Version and date, which both forms of the data begin with; false for data
// of a newer reporter.
bool ReadVersionAndDate(TByteReader& in, TBeaconDataSource source, TBeaconData& d) {
    d.Source = source;
    d.Version = in.U16();
    d.CompilationDate = in.F64();
    return d.Version <= BeaconDataVersion;
}

TBeaconDataStatus ParseResourceBody(std::string_view resource, TBeaconData& data) {
    TByteReader in(resource);
    // The size test comes first, so a block shorter than the magic gives Missing rather than an
    // EReadError that ParseBeaconResource would turn into Damaged.
    if (in.Remaining() < 4 || in.U32() != BeaconDataMagic) return TBeaconDataStatus::Missing;
    TBeaconData d;
    if (!ReadVersionAndDate(in, TBeaconDataSource::Resource, d)) return TBeaconDataStatus::NewerVersion;
    const int version = d.Version;
    if (version >= BeaconCompressedOptionsVersion) {
        // A 32-bit length and that many section-table bytes, then a 32-bit length and the
        // compressed options; every byte after them is AfterOptionsBlock.
        d.SectionTable = in.Take(in.U32());
        std::uint32_t packed = in.U32();
        d.OptionsArea = ZInflate(in.Take(packed));
        d.AfterOptionsBlock = in.Take(in.Remaining());
    } else if (version >= BeaconCompressedDataVersion) {
        d.OptionsArea = ZInflate(in.Take(in.Remaining()));
    } else {
        d.OptionsArea = in.Take(in.Remaining());
    }
    // Only a complete parse reaches the caller's data; every earlier return or exception leaves it
    // untouched.
    data = std::move(d);
    return TBeaconDataStatus::Ok;
}
}  // namespace

bool HasBeaconMagic(std::string_view resource) {
    TByteReader in(resource);
    return in.Remaining() >= 4 && in.U32() == BeaconDataMagic;
}

TBeaconDataStatus ParseBeaconResource(std::string_view resource, TBeaconData& data) {
    try {
        return ParseResourceBody(resource, data);
    } catch (...) {
        // A cut-off block raises EReadError, a broken compressed part EZLibError.
        return TBeaconDataStatus::Damaged;
    }
}

std::optional<std::uint32_t> TrailingBlockExtent(std::string_view last8) {
    if (last8.size() < 8) return std::nullopt;
    TByteReader in(last8.substr(last8.size() - 8));
    std::uint32_t size = in.U32();
    if (in.U32() != BeaconDataMagic) return std::nullopt;
    // Rejecting sizes above UINT32_MAX - 8 keeps size + 8 from wrapping; a stored size of 100
    // gives an extent of 108.
    if (size > UINT32_MAX - 8) return std::nullopt;
    return size + 8;
}

TBeaconDataStatus ParseTrailingBlock(std::string_view fileEnd, TBeaconData& data) {
    std::optional<std::uint32_t> extent = TrailingBlockExtent(fileEnd);
    if (!extent) return TBeaconDataStatus::Missing;
    // An extent under 18 cannot hold the 8-byte footer plus the 2-byte version and the 8-byte
    // date.
    if (*extent > fileEnd.size() || *extent < 8 + 10) return TBeaconDataStatus::Damaged;
    TByteReader in(fileEnd.substr(fileEnd.size() - *extent, *extent - 8));
    TBeaconData d;
    if (!ReadVersionAndDate(in, TBeaconDataSource::TrailingBlock, d)) return TBeaconDataStatus::NewerVersion;
    d.OptionsArea = in.Take(in.Remaining());
    data = std::move(d);
    return TBeaconDataStatus::Ok;
}

bool LoadOptionsFromBeaconData(TBeaconData& data, TBeaconModuleOptions& options) {
    // The version is recorded before the stream is read, so it changes even when the load fails.
    SetLastReadOptionsVersion(data.Version);
    std::size_t used;
    try {
        used = options.LoadFromStream(data.OptionsArea, data.Version);
    } catch (...) {
        return false;
    }
    bool separateBlock =
        data.Source == TBeaconDataSource::Resource && data.Version >= BeaconCompressedOptionsVersion;
    // Only the separately compressed resource keeps its tail apart; otherwise the tail is what the
    // options stream left unread.
    data.Remainder = separateBlock ? data.AfterOptionsBlock : data.OptionsArea.substr(used);
    return true;
}

std::string BuildBeaconResource(double compilationDate, std::string_view sectionTable,
                                std::string_view optionsStream, std::string_view afterOptionsBlock) {
    std::string packed = ZDeflate(optionsStream, 9);
    std::string r;
    PutU32(r, BeaconDataMagic);
    PutU16(r, BeaconDataVersion);
    PutF64(r, compilationDate);
    PutU32(r, static_cast<std::uint32_t>(sectionTable.size()));
    r += sectionTable;
    PutU32(r, static_cast<std::uint32_t>(packed.size()));
    r += packed;
    r += afterOptionsBlock;
    return r;
}

std::string BuildTrailingBlock(double compilationDate, std::string_view optionsStream, std::string_view debugData) {
    std::string r;
    PutU16(r, BeaconDataVersion);
    PutF64(r, compilationDate);
    r += optionsStream;
    r += debugData;
    // The size word leaves out the 8-byte footer, matching the + 8 in TrailingBlockExtent: 40
    // option bytes and 50 debug bytes give 100, an extent of 108.
    std::uint32_t size = static_cast<std::uint32_t>(r.size());
    PutU32(r, size);
    PutU32(r, BeaconDataMagic);
    return r;
}
