#pragma once
// Builds small but well-formed AVI files for tests: RIFF 'AVI ' with a header
// list, one stream list per stream, a 'movi' list and an index.
#include <string>
#include <vector>

enum class TAviStream { Video, Audio };

std::string MakeAvi(const std::vector<TAviStream>& streams, int frames = 2);
