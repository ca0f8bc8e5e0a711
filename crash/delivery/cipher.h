#pragma once
// The password-keyed cipher of protected debug names: a 64-bit TEA-shaped
// block function, full blocks chained as in CBC from an all-ones start, a
// short tail xor-ed with the enciphered last chaining value. Output has the
// input's size; it may be the input buffer itself.
#include <cstddef>
#include <cstdint>
#include <string_view>

struct TCipherKey {
    std::uint32_t K[4] = {};
};

// K0..K3 = the MD5 digest of the password read as four big-endian words.
TCipherKey MakeCipherKey(std::string_view password);

void EncryptBlock(const TCipherKey& key, std::uint8_t block[8]);
void DecryptBlock(const TCipherKey& key, std::uint8_t block[8]);

void Encrypt(const TCipherKey& key, const void* input, void* output, std::size_t size);
void Decrypt(const TCipherKey& key, const void* input, void* output, std::size_t size);

// The process-wide key the reporter sets from the password it was given and
// uses for its own debug data. Unguarded: one thread at a time (exception
// processing is serialized).
void InitKey(std::string_view password);
void Encrypt(const void* input, void* output, std::size_t size);
void Decrypt(const void* input, void* output, std::size_t size);
