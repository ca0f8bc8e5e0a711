#pragma once
// The report archive: a tar archive in the old octal header form with a
// single end block, compressed as one gzip member. Byte building only; the
// file side is in tgz_win.h.
#include <cstdint>
#include <string>
#include <string_view>

#include "crash/delivery/zlib_codec.h"
#include "rt/exception.h"

// An archive that cannot be read, or an entry that does not fit a header.
RT_EXCEPTION_CLASS(ETGZError, Exception);

// Date-time values count days since 1899-12-30; 25569 is 1970-01-01.
inline constexpr double kUnixEpochDateTime = 25569.0;
// The largest number 11 octal digits hold.
inline constexpr std::int64_t kMaxTarNumber = 077777777777LL;

// Whole seconds since 1970 as the tar header stores them. Times before 1970
// (including 0, "unknown"), past what the field holds, or not finite give 0.
std::int64_t DateTimeToTarTime(double time);
double TarTimeToDateTime(std::int64_t seconds);

struct TTarRec {
    std::string Name;
    std::int64_t Size = 0;
    double Time = 0;  // date-time value
};

// The 512-byte header block. The name is cut to 100 characters; ETGZError
// when the size does not fit its 11 octal digits.
std::string MakeTarHeader(const TTarRec& rec);

// Tar data built in memory, entry by entry.
class TTarArchive {
public:
    // One entry from all of `data`: header, whole blocks, the rest zero-padded.
    void AddStream(std::string_view data, std::string_view name, double time);
    // The data with its end block appended; the archive is empty afterwards.
    std::string Finish();
    const std::string& Data() const { return data_; }

private:
    std::string data_;
};

// The name the gzip header stores: the file name without folder, with its
// extension changed to ".tar".
std::string GZipStoredName(std::string_view archivePath);
// One gzip member: header with the stored name, raw deflate at level 9, the
// CRC-32 and the length of `data`.
std::string MakeGZip(std::string_view data, std::string_view storedName);
// Inflates one gzip member; EZLibError when the header is not gzip's, the
// data is damaged or cut, the CRC-32 or the length do not match, or it would
// inflate to more than `limit` bytes.
std::string ExtractGZipStream(std::string_view source, std::size_t limit = kInflateLimit);
