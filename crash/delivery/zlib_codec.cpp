/*
 * Wraps zlib for whole buffers. ZDeflate compresses in a single call into a buffer sized by
 * deflateBound. ZInflate inflates through a 64 KB buffer and appends each piece only while the
 * output stays within the caller's limit. Both end the stream on failure and raise EZLibError.
 */
#include "crash/delivery/zlib_codec.h"

#include <zlib.h>

#include <climits>

namespace {
[[noreturn]] void Fail(const z_stream& z, int code) {
    std::string msg = z.msg ? z.msg : zError(code);
    throw EZLibError(msg);
}
}  // namespace

std::string ZDeflate(std::string_view data, int level, int windowBits) {
    z_stream z{};
    int rc = deflateInit2(&z, level, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) Fail(z, rc);
    std::string out;
    // deflateBound gives the largest output possible for this input, so one Z_FINISH call must
    // reach Z_STREAM_END; any other result is raised.
    out.resize(deflateBound(&z, static_cast<uLong>(data.size())) + 64);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    rc = deflate(&z, Z_FINISH);
    if (rc != Z_STREAM_END) {
        deflateEnd(&z);
        Fail(z, rc == Z_OK ? Z_BUF_ERROR : rc);
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string ZInflate(std::string_view data, int windowBits, std::size_t* consumed, std::size_t limit) {
    // avail_in is a uInt, so a larger input could not be handed over in one piece.
    if (data.size() > UINT_MAX) throw EZLibError("input too large");
    z_stream z{};
    int rc = inflateInit2(&z, windowBits);
    if (rc != Z_OK) Fail(z, rc);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char buf[65536];
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        const std::size_t got = sizeof buf - z.avail_out;
        // out.size() never exceeds limit, so the subtraction cannot wrap, and the check comes
        // before anything is appended.
        if (got > limit - out.size()) {
            inflateEnd(&z);
            throw EZLibError("inflated data larger than " + std::to_string(limit) + " bytes");
        }
        out.append(buf, got);
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK) {
            inflateEnd(&z);
            Fail(z, rc);
        }
        // All input is used while output room is left, which means the stream was cut before its
        // end.
        if (z.avail_in == 0 && z.avail_out != 0) {
            inflateEnd(&z);
            throw EZLibError("unexpected end of compressed data");
        }
    }
    if (consumed) *consumed = z.total_in;
    inflateEnd(&z);
    return out;
}
