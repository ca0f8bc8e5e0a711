// A module's export directory is outside bytes: whatever its counts and
// offsets say, the reader stays inside the image.
#include <cstdint>
#include <cstring>
#include <memory>

#include "crash/capture/callstack/export_directory.h"

namespace {
class TImage : public TImageBytes {
public:
    TImage(const std::uint8_t* data, std::uint32_t size) : copy_(std::make_unique<std::uint8_t[]>(size)), size_(size) {
        std::memcpy(copy_.get(), data, size);
    }
    std::uint32_t Size() const override { return size_; }
    bool Read(std::uint32_t offset, void* to, std::uint32_t size) override {
        // Offset is checked first so the remainder cannot underflow, and size is compared with
        // that remainder instead of being added: offset 10 with size 0xFFFFFFF8 in 20 bytes is
        // refused, though the sum would wrap to 2.
        if (offset > size_ || size > size_ - offset) return false;
        std::memcpy(to, copy_.get() + offset, size);
        return true;
    }

private:
    std::unique_ptr<std::uint8_t[]> copy_;
    std::uint32_t size_;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8 || size > 1 << 20) return 0;
    // The first four bytes give the directory's offset and size as 16-bit little-endian numbers;
    // the image is the rest.
    std::uint32_t directory = data[0] | data[1] << 8, directorySize = data[2] | data[3] << 8;
    TImage image(data + 4, static_cast<std::uint32_t>(size - 4));
    ReadExportedNames(image, directory, directorySize);
    return 0;
}
