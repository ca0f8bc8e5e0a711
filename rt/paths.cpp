#include "rt/paths.h"

namespace {
std::size_t NameStart(std::string_view path) {
    std::size_t p = path.find_last_of("\\:");
    return p == std::string_view::npos ? 0 : p + 1;
}

std::size_t ExtStart(std::string_view path) {
    std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || dot < NameStart(path)) return path.size();
    return dot;
}
}  // namespace

std::string ExtractFilePath(std::string_view path) { return std::string(path.substr(0, NameStart(path))); }

std::string ExtractFileName(std::string_view path) { return std::string(path.substr(NameStart(path))); }

std::string ExtractFileExt(std::string_view path) { return std::string(path.substr(ExtStart(path))); }

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
    std::string r(path.substr(0, ExtStart(path)));
    r.append(ext);
    return r;
}

std::string IncludeTrailingBackslash(std::string_view path) {
    std::string r(path);
    if (r.empty() || r.back() != '\\') r.push_back('\\');
    return r;
}

std::string ExcludeTrailingBackslash(std::string_view path) {
    if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    return std::string(path);
}
