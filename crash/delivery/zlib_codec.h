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
// Inflates one complete stream; `consumed` (when given) receives the number
// of input bytes the stream took.
std::string ZInflate(std::string_view data, int windowBits = 15, std::size_t* consumed = nullptr);
