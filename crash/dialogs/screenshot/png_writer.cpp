/*
 * Writes a PNG as a series of sink calls: the signature, IHDR, a 256-entry PLTE, IDAT chunks and
 * IEND. Each chunk goes out as its length and type, its data when not empty, then its CRC, so the
 * data is never copied into a chunk buffer. Rows, each prefixed with filter byte 0, pass through
 * one deflate stream whose fixed output buffer becomes a full IDAT each time it fills.
 */
#include "crash/dialogs/screenshot/png_writer.h"

#include <zlib.h>

#include <memory>

#include "crash/delivery/crc32.h"
#include "crash/delivery/zlib_codec.h"

namespace {

void PutBigEndian(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift & 0xFF);
}

// As PNG requires, the CRC spans the type and then the data: the type's CRC is passed as the
// second argument when the data's CRC is computed.
void WriteChunk(const TPngSink& out, std::string_view type, std::string_view data) {
    std::string head;
    PutBigEndian(head, static_cast<std::uint32_t>(data.size()));
    head += type;
    out(head);
    if (!data.empty()) out(data);
    std::string tail;
    PutBigEndian(tail, CalcCRC32(data, CalcCRC32(type)));
    out(tail);
}

// deflate's state, ended on every way out.
class TDeflater {
public:
    // live_ is set only after deflateInit succeeds, so the destructor never ends a stream that was
    // never set up; a failed init throws before that.
    TDeflater() {
        if (deflateInit(&z_, 9) != Z_OK) Fail();
        live_ = true;
    }
    ~TDeflater() {
        if (live_) deflateEnd(&z_);
    }
    z_stream& Stream() { return z_; }
    [[noreturn]] void Fail() { throw EZLibError(z_.msg ? z_.msg : "zlib error"); }

private:
    z_stream z_{};
    bool live_ = false;
};

}  // namespace

void WritePalettePng(const TPngSink& out, std::uint32_t width, std::uint32_t height, const TColorTable& table,
                     const TPngRows& rows) {
    out(std::string_view("\x89PNG\r\n\x1A\n", 8));

    std::string ihdr;
    PutBigEndian(ihdr, width);
    PutBigEndian(ihdr, height);
    // Bit depth 8 and colour type 3 (indexed), then compression, filter and interlace methods, all
    // 0.
    ihdr += std::string_view("\x08\x03\x00\x00\x00", 5);
    WriteChunk(out, "IHDR", ihdr);

    std::string plte;
    plte.reserve(768);
    // All 256 entries are written even when the tree found fewer colours; the unused ones stay
    // black.
    for (const TRgb& c : table) {
        plte += static_cast<char>(c.R);
        plte += static_cast<char>(c.G);
        plte += static_cast<char>(c.B);
    }
    WriteChunk(out, "PLTE", plte);

    TDeflater deflater;
    z_stream& z = deflater.Stream();
    std::unique_ptr<Bytef[]> buffer(new Bytef[kPngIdatBufferSize]);
    z.next_out = buffer.get();
    z.avail_out = kPngIdatBufferSize;
    // Only a completely full buffer is sent, so a partly filled one waits for more output or for
    // the final chunk.
    auto flushFull = [&] {
        if (z.avail_out != 0) return;
        WriteChunk(out, "IDAT", std::string_view(reinterpret_cast<const char*>(buffer.get()), kPngIdatBufferSize));
        z.next_out = buffer.get();
        z.avail_out = kPngIdatBufferSize;
    };
    auto feed = [&](const Bytef* data, std::size_t size) {
        z.next_in = const_cast<Bytef*>(data);
        z.avail_in = static_cast<uInt>(size);
        // deflate can stop with input left when the output buffer fills. Emptying the buffer and
        // calling again repeats until every input byte is taken.
        while (z.avail_in > 0) {
            if (deflate(&z, Z_NO_FLUSH) == Z_STREAM_ERROR) deflater.Fail();
            flushFull();
        }
    };
    const Bytef filterNone = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        feed(&filterNone, 1);
        feed(rows(y), width);
    }
    // Z_FINISH is repeated until the stream ends, and every round that fills the buffer sends it
    // as a chunk.
    for (;;) {
        const int rc = deflate(&z, Z_FINISH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) deflater.Fail();
        // A full buffer is a whole chunk even when the stream ended in it.
        flushFull();
        if (rc == Z_STREAM_END) break;
    }
    // What the last round left becomes the final, shorter IDAT. When the stream ended exactly on a
    // full buffer, flushFull has already sent it and left is 0.
    const std::size_t left = kPngIdatBufferSize - z.avail_out;
    if (left > 0) WriteChunk(out, "IDAT", std::string_view(reinterpret_cast<const char*>(buffer.get()), left));

    WriteChunk(out, "IEND", {});
}

void WritePalettePng(std::string& stream, std::uint32_t width, std::uint32_t height, const TColorTable& table,
                     const TPngRows& rows) {
    WritePalettePng([&stream](std::string_view bytes) { stream.append(bytes); }, width, height, table, rows);
}
