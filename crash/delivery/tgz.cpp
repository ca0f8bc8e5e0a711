#include "crash/delivery/tgz.h"

#include <cmath>
#include <cstring>

#include "crash/delivery/crc32.h"
#include "crash/delivery/zlib_codec.h"
#include "rt/paths.h"

namespace {
constexpr std::size_t kBlock = 512;

// Old-style octal: right-aligned, leading zeros as blanks (at least one
// digit), one blank, then a zero byte when the field has room for it.
void PutOctal(char* field, int width, std::uint64_t value, bool zeroByte) {
    const int digits = width - 1 - (zeroByte ? 1 : 0);
    std::memset(field, ' ', static_cast<std::size_t>(digits) + 1);
    if (zeroByte) field[width - 1] = '\0';
    int at = digits - 1;
    do {
        field[at--] = static_cast<char>('0' + (value & 7));
        value >>= 3;
    } while (value != 0 && at >= 0);
}

void PutLE32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
}
}  // namespace

std::int64_t DateTimeToTarTime(double time) {
    if (!std::isfinite(time) || time < kUnixEpochDateTime) return 0;
    const double ms = (time - kUnixEpochDateTime) * 86400000.0;
    if (ms >= static_cast<double>(kMaxTarNumber) * 1000.0 + 1000.0) return 0;
    // Milliseconds first: a whole second held in a date-time is often a
    // hair below itself, and truncating that would lose the second.
    const std::int64_t seconds = std::llround(ms) / 1000;
    return seconds > kMaxTarNumber ? 0 : seconds;
}

double TarTimeToDateTime(std::int64_t seconds) { return kUnixEpochDateTime + static_cast<double>(seconds) / 86400.0; }

std::string MakeTarHeader(const TTarRec& rec) {
    if (rec.Size < 0 || rec.Size > kMaxTarNumber) throw ETGZError("Entry too large for a tar archive: " + rec.Name);
    std::string h(kBlock, '\0');
    char* p = h.data();
    std::memcpy(p, rec.Name.data(), rec.Name.size() < 100 ? rec.Name.size() : 100);
    PutOctal(p + 100, 8, 0, true);  // mode
    PutOctal(p + 108, 8, 0, true);  // owner
    PutOctal(p + 116, 8, 0, true);  // group
    PutOctal(p + 124, 12, static_cast<std::uint64_t>(rec.Size), false);
    PutOctal(p + 136, 12, static_cast<std::uint64_t>(DateTimeToTarTime(rec.Time)), false);
    std::memset(p + 148, ' ', 8);
    p[156] = '0';
    std::memcpy(p + 257, "ustar   ", 8);
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    PutOctal(p + 148, 8, sum, true);
    return h;
}

void TTarArchive::AddStream(std::string_view data, std::string_view name, double time) {
    data_ += MakeTarHeader({std::string(name), static_cast<std::int64_t>(data.size()), time});
    data_.append(data);
    if (std::size_t r = data.size() % kBlock) data_.append(kBlock - r, '\0');
}

std::string TTarArchive::Finish() {
    data_.append(kBlock, '\0');
    std::string out;
    out.swap(data_);
    return out;
}

std::string GZipStoredName(std::string_view archivePath) { return ChangeFileExt(ExtractFileName(archivePath), ".tar"); }

std::string MakeGZip(std::string_view data, std::string_view storedName) {
    // A zero byte ends the stored name; nothing after one could be read back.
    storedName = storedName.substr(0, storedName.find('\0'));
    std::string out("\x1F\x8B\x08\x08\0\0\0\0\0\0", 10);
    out.append(storedName);
    out += '\0';
    out += ZDeflate(data, 9, -15);
    PutLE32(out, CalcCRC32(data));
    PutLE32(out, static_cast<std::uint32_t>(data.size()));
    return out;
}

std::string ExtractGZipStream(std::string_view source, std::size_t limit) {
    // zlib's own gzip reader: it skips every optional header part and checks
    // the CRC-32 and the length, so a damaged archive is never taken as good.
    return ZInflate(source, 31, nullptr, limit);
}
