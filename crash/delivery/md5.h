#pragma once
// MD5 message digest (RFC 1321); the cipher derives its key from it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using TMD5Digest = std::array<std::uint8_t, 16>;

class TMD5 {
public:
    TMD5();
    void Update(const void* data, std::size_t size);
    void Update(std::string_view data) { Update(data.data(), data.size()); }
    // Pads, returns the digest and starts over.
    TMD5Digest Final();

private:
    void Transform(const std::uint8_t* block);
    std::uint32_t state_[4];
    std::uint64_t length_;  // bytes so far
    std::uint8_t buffer_[64];
};

TMD5Digest MD5Digest(std::string_view data);
// Lower-case hex, 32 characters.
std::string MD5Hex(std::string_view data);
