#pragma once
// Reading tar archives in memory, and the rules that keep an extraction
// inside its target folder. The file side is in tgz_win.h.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TTarEntry {
    std::string Name;  // as stored, a ustar prefix joined in front, or the long name
    char Type = '0';   // '0' or '\0' regular file, '5' folder, ...
    std::int64_t Size = 0;
    double Time = 0;  // date-time value
    std::string_view Data;
};

// Calls `visit` for every entry, in order. The long names of GNU ('L') and
// pax ('x' "path") entries are given to the entry that follows them; those
// entries and the other metadata ones ('g', 'K') are not visited. Ends at a header starting with a
// zero byte or when less than a block is left. ETGZError when a size field
// is not octal or an entry's data runs past the end.
void ReadTarEntries(std::string_view tar, const std::function<void(const TTarEntry&)>& visit);

// An entry name as a path below the target folder, backslash-separated, or
// nothing when it must not be written there: a drive or any colon, a leading
// slash or backslash, "..", characters Windows names cannot hold, a part
// ending in a dot or blank, a device name. Empty parts and "." are dropped,
// so "./" gives "" (the folder itself).
std::optional<std::string> SafeRelativePath(std::string_view name);

// Where extracted entries go; it is handed safe relative paths only.
class TTarSink {
public:
    virtual ~TTarSink() = default;
    virtual void MakeFolder(const std::string& relativePath) = 0;
    // Creates the missing parent folders and the file.
    virtual void WriteFile(const std::string& relativePath, std::string_view data, double time) = 0;
};

// Unpacks regular files and folders into the sink. Links, devices, metadata
// entries and names that would leave the folder are not followed; their
// names go to `skipped`.
void ExtractTar(std::string_view tar, TTarSink& sink, std::vector<std::string>* skipped = nullptr);
