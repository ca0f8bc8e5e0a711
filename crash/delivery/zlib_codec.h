#pragma once
// zlib's deflate and inflate over whole buffers; failures raise EZLibError
// with zlib's message.
#include <string>
#include <string_view>

#include "rt/exception.h"

RT_EXCEPTION_CLASS(EZLibError, Exception);

// windowBits as zlib takes them: 15 for a zlib stream, -15 for raw deflate,
// 31 for gzip.
std::string ZDeflate(std::string_view data, int level = 9, int windowBits = 15);
// The most that inflating gives unless the caller allows more: a few
// kilobytes of damaged or hostile input can claim gigabytes, far more than
// any data of ours.
inline constexpr std::size_t kInflateLimit = 64u << 20;

// Inflates one complete stream; `consumed` (when given) receives the number
// of input bytes the stream took. EZLibError, before more is allocated, when
// the output would grow past `limit` bytes.
std::string ZInflate(std::string_view data, int windowBits = 15, std::size_t* consumed = nullptr,
                     std::size_t limit = kInflateLimit);
