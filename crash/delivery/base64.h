#pragma once
// Base64 (RFC 4648 alphabet, "=" padding, no line breaks) for mail
// attachments, SMTP login, the HTTP "Authorization" header and the names
// stored in logs.
#include <cstddef>
#include <string>
#include <string_view>

// 4 characters for every started group of 3 bytes.
std::size_t CalcEncodedSize(std::size_t size);
// The byte count of a padded text: 0 when size is 0 or not a multiple of 4.
std::size_t CalcDecodedSize(const char* input, std::size_t size);

// Writes exactly CalcEncodedSize(size) characters.
void Base64Encode(const void* input, std::size_t size, char* output);

// Decodes group by group into a buffer of CalcDecodedSize(input, size) bytes
// and never writes more. Decoding stops before the first group that holds a
// character outside the alphabet (or a "=" anywhere but the end), so the
// result is the number of bytes written: less than CalcDecodedSize when the
// text is damaged. A size that is not a multiple of 4 decodes nothing.
std::size_t Base64Decode(const char* input, std::size_t size, void* output);

std::string Base64EncodeString(std::string_view text);
std::string Base64EncodeToString(const void* bytes, std::size_t size);
// CalcDecodedSize bytes, prefilled with "." so that what a damaged text
// could not give stays visible as dots; empty when the length is not a
// multiple of 4.
std::string Base64DecodeString(std::string_view text);
