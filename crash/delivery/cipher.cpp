/*
 * Derives a 128-bit key from a password's MD5 digest and runs a 32-round block function over two
 * big-endian 32-bit halves. Encrypt and Decrypt chain whole 8-byte blocks from an all-ones start
 * and xor a short tail with the enciphered last chaining value, so output length equals input
 * length. The overloads without a key use g_key, which InitKey sets.
 */
#include "crash/delivery/cipher.h"

#include <cstring>

#include "crash/delivery/md5.h"

namespace {
constexpr std::uint32_t kDelta = 0x9E3779B9;
constexpr std::uint32_t kDeltaSum = kDelta * 32;  // 0xC6EF3720

// Written by InitKey and read by the keyless overloads, with no lock.
TCipherKey g_key;

// Reads four bytes as one big-endian word, so results do not depend on the host's byte order.
std::uint32_t GetBE(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

void PutBE(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// The round function: one half mixed with two key words and the running sum; all arithmetic wraps
// modulo 2^32.
std::uint32_t Mix(std::uint32_t v, std::uint32_t sum, std::uint32_t ka, std::uint32_t kb) {
    return (v << 4) + (ka ^ v) + (sum ^ (v >> 5)) + kb;
}
}  // namespace

TCipherKey MakeCipherKey(std::string_view password) {
    TMD5Digest d = MD5Digest(password);
    TCipherKey key;
    for (int j = 0; j < 4; ++j) key.K[j] = GetBE(d.data() + 4 * j);
    return key;
}

void EncryptBlock(const TCipherKey& key, std::uint8_t block[8]) {
    std::uint32_t y = GetBE(block), z = GetBE(block + 4), sum = 0;
    const std::uint32_t* k = key.K;
    for (int i = 0; i < 32; ++i) {
        sum += kDelta;
        y += Mix(z, sum, k[0], k[1]);
        z += Mix(y, sum, k[2], k[3]);
    }
    PutBE(block, y);
    PutBE(block + 4, z);
}

void DecryptBlock(const TCipherKey& key, std::uint8_t block[8]) {
    // Starts from the sum encryption ends with and undoes the rounds in reverse, z before y,
    // subtracting the same Mix values.
    std::uint32_t y = GetBE(block), z = GetBE(block + 4), sum = kDeltaSum;
    const std::uint32_t* k = key.K;
    for (int i = 0; i < 32; ++i) {
        z -= Mix(y, sum, k[2], k[3]);
        y -= Mix(z, sum, k[0], k[1]);
        sum -= kDelta;
    }
    PutBE(block, y);
    PutBE(block + 4, z);
}

namespace {
// Shared by both directions: the tail is always the forward function of the
// last chaining value (the last cipher block, or all ones).
void XorTail(const TCipherKey& key, std::uint8_t chain[8], const std::uint8_t* in, std::uint8_t* out,
             std::size_t r) {
    // Enciphers the chain in place; callers do not use it afterwards.
    EncryptBlock(key, chain);
    for (std::size_t i = 0; i < r; ++i) out[i] = in[i] ^ chain[i];
}
}  // namespace

void Encrypt(const TCipherKey& key, const void* input, void* output, std::size_t size) {
    const auto* in = static_cast<const std::uint8_t*>(input);
    auto* out = static_cast<std::uint8_t*>(output);
    std::uint8_t chain[8];
    // Also the chaining value for a text shorter than 8 bytes: 5 bytes are just xor-ed with
    // EncryptBlock of all ones.
    std::memset(chain, 0xFF, 8);
    for (; size >= 8; size -= 8, in += 8, out += 8) {
        std::uint8_t block[8];
        for (int i = 0; i < 8; ++i) block[i] = in[i] ^ chain[i];
        EncryptBlock(key, block);
        std::memcpy(out, block, 8);
        // The cipher block, not the plain one, becomes the next chaining value; Decrypt takes the
        // same value from its input.
        std::memcpy(chain, block, 8);
    }
    if (size) XorTail(key, chain, in, out, size);
}

void Decrypt(const TCipherKey& key, const void* input, void* output, std::size_t size) {
    const auto* in = static_cast<const std::uint8_t*>(input);
    auto* out = static_cast<std::uint8_t*>(output);
    std::uint8_t chain[8];
    std::memset(chain, 0xFF, 8);
    for (; size >= 8; size -= 8, in += 8, out += 8) {
        std::uint8_t block[8];
        std::memcpy(block, in, 8);  // kept before an in-place write replaces it
        std::uint8_t plain[8];
        std::memcpy(plain, block, 8);
        DecryptBlock(key, plain);
        // Deciphers, then xors with the previous cipher block (all ones for the first block).
        for (int i = 0; i < 8; ++i) out[i] = plain[i] ^ chain[i];
        std::memcpy(chain, block, 8);
    }
    // Xors with the same keystream as Encrypt, since both sides hold the same last cipher block in
    // chain, and xor undoes itself.
    if (size) XorTail(key, chain, in, out, size);
}

void InitKey(std::string_view password) { g_key = MakeCipherKey(password); }

void Encrypt(const void* input, void* output, std::size_t size) { Encrypt(g_key, input, output, size); }

void Decrypt(const void* input, void* output, std::size_t size) { Decrypt(g_key, input, output, size); }
