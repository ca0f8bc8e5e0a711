/*
 * Walks an uncompressed tar image in 512-byte blocks, turning each header into a TTarEntry whose
 * Data views the tar's own bytes, and hands each ordinary entry to a visitor; GNU long-name and
 * pax path entries rename the entry after them. ExtractTar runs that walk, checks each name with
 * SafeRelativePath, and passes folders and files to the sink, listing refused names in skipped
 * when given. A damaged size, or data running past the end, throws ETGZError.
 */
#include "crash/delivery/tar_reader.h"

#include <cstring>

#include "crash/delivery/tgz.h"
#include "rt/strings.h"

namespace {
constexpr std::size_t kBlock = 512;

std::string_view Field(std::string_view block, std::size_t at, std::size_t len) {
    std::string_view f = block.substr(at, len);
    // A field ends at its first zero byte or at its length, whichever comes first.
    return f.substr(0, f.find('\0'));
}

// Octal text as any tar writer leaves it: leading blanks, digits, then a
// blank or zero byte. Nothing else is a number.
std::optional<std::int64_t> ParseOctal(std::string_view f) {
    std::size_t i = 0;
    while (i < f.size() && f[i] == ' ') ++i;
    std::int64_t v = 0;
    for (; i < f.size() && f[i] != ' ' && f[i] != '\0'; ++i) {
        if (f[i] < '0' || f[i] > '7') return std::nullopt;
        v = v * 8 + (f[i] - '0');  // 12 digits at most: no overflow
    }
    // After the digits only blanks and zero bytes may follow; an all-blank field parses as 0.
    for (; i < f.size(); ++i)
        if (f[i] != ' ' && f[i] != '\0') return std::nullopt;
    return v;
}

// The "path" record of a pax extended header: "<length> path=<name>\n".
std::optional<std::string> PaxPath(std::string_view data) {
    while (!data.empty()) {
        std::size_t len = 0, i = 0;
        while (i < data.size() && i < 9 && data[i] >= '0' && data[i] <= '9') len = len * 10 + (data[i++] - '0');
        // Rejects a missing length, one that overruns the data, or a record not ending in a
        // newline, so the substr below stays in range.
        if (i == 0 || i >= data.size() || data[i] != ' ' || len <= i + 1 || len > data.size() || data[len - 1] != '\n')
            return std::nullopt;
        // Skips the digits and blank and drops the newline: len - i - 2 characters from i + 1.
        std::string_view record = data.substr(i + 1, len - i - 2);
        if (record.substr(0, 5) == "path=") return std::string(record.substr(5));
        data.remove_prefix(len);
    }
    return std::nullopt;
}

bool IsDeviceName(std::string_view part) {
    // Windows reserves these names with any extension, so "nul.txt" and "com1.log" both match.
    std::string base = UpperCase(TrimRight(part.substr(0, part.find('.'))));
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    for (const char* d : kDevices)
        if (base == d) return true;
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
           base[3] >= '0' && base[3] <= '9';
}

// Expects a non-empty part, since back() is read; SafeRelativePath skips empty parts before
// calling it.
bool IsSafePart(std::string_view part) {
    for (unsigned char c : part)
        if (c < 32 || std::strchr("<>:\"|?*", c)) return false;
    // Windows drops trailing dots and blanks, so ".. " would climb out.
    if (part.back() == '.' || part.back() == ' ') return false;
    return !IsDeviceName(part);
}
}  // namespace

void ReadTarEntries(std::string_view tar, const std::function<void(const TTarEntry&)>& visit) {
    std::size_t at = 0;
    std::optional<std::string> longName;  // from a GNU 'L' or pax 'x' entry, for the next one
    // A header starting with a zero byte is the end-of-archive block; a trailing stretch shorter
    // than a block is ignored.
    while (tar.size() - at >= kBlock && tar[at] != '\0') {
        std::string_view h = tar.substr(at, kBlock);
        TTarEntry e;
        e.Name = std::string(Field(h, 0, 100));
        // A ustar header may split a long name into a 155-byte prefix and the 100-byte name.
        if (h.substr(257, 6) == std::string_view("ustar\0", 6)) {
            std::string_view prefix = Field(h, 345, 155);
            if (!prefix.empty()) e.Name = std::string(prefix) + "/" + e.Name;
        }
        e.Type = h[156];
        std::optional<std::int64_t> size = ParseOctal(h.substr(124, 12));
        if (!size) throw ETGZError("Damaged tar header: " + e.Name);
        e.Size = *size;
        // An unreadable time falls back to 0 rather than failing the entry.
        e.Time = TarTimeToDateTime(ParseOctal(h.substr(136, 12)).value_or(0));
        at += kBlock;
        const std::uint64_t left = tar.size() - at;
        // Checked before substr so that Data never reaches past the image.
        if (static_cast<std::uint64_t>(e.Size) > left) throw ETGZError("Tar data ends inside entry: " + e.Name);
        e.Data = tar.substr(at, static_cast<std::size_t>(e.Size));
        if (e.Type == 'L') {
            longName = std::string(e.Data.substr(0, e.Data.find('\0')));
        } else if (e.Type == 'x') {
            if (auto path = PaxPath(e.Data)) longName = std::move(path);
        } else if (e.Type != 'g' && e.Type != 'K') {
            if (longName) e.Name = std::move(*longName);
            // A long name applies to the next ordinary entry only.
            longName.reset();
            visit(e);
        }
        // Data is padded to whole blocks: 700 bytes take 1024; the step is clipped to what is left
        // so at never passes the end.
        const std::uint64_t padded = (static_cast<std::uint64_t>(e.Size) + kBlock - 1) / kBlock * kBlock;
        at += static_cast<std::size_t>(padded < left ? padded : left);
    }
}

std::optional<std::string> SafeRelativePath(std::string_view name) {
    // Absolute names are refused; a drive prefix such as "C:" fails later because IsSafePart
    // rejects ":".
    if (name.empty() || name[0] == '/' || name[0] == '\\') return std::nullopt;
    std::string path;
    std::size_t start = 0;
    // The <= takes the part after the last separator; empty and "." parts vanish, so "./a//b/"
    // becomes "a\b".
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view part = name.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        // Any ".." is refused outright rather than resolved.
        if (part == ".." || !IsSafePart(part)) return std::nullopt;
        if (!path.empty()) path += '\\';
        path.append(part);
    }
    return path;
}

void ExtractTar(std::string_view tar, TTarSink& sink, std::vector<std::string>* skipped) {
    ReadTarEntries(tar, [&](const TTarEntry& e) {
        // A name ending in a separator marks a folder even under a regular-file type.
        const bool folder = e.Type == '5' || ((e.Type == '0' || e.Type == '\0') && !e.Name.empty() &&
                                              (e.Name.back() == '/' || e.Name.back() == '\\'));
        // Type '7' is written as a regular file; links and other types go to skipped.
        const bool file = !folder && (e.Type == '0' || e.Type == '\0' || e.Type == '7');
        std::optional<std::string> path = SafeRelativePath(e.Name);
        // A name of only "." parts yields an empty path: no folder is made, and such a file goes
        // to skipped.
        if (path && folder) {
            if (!path->empty()) sink.MakeFolder(*path);
        } else if (path && file && !path->empty()) {
            sink.WriteFile(*path, e.Data, e.Time);
        } else if (skipped) {
            skipped->push_back(e.Name);
        }
    });
}
