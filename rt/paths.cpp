/*
 * Pure string operations on Windows paths, with no file-system access. The extract and extension
 * helpers cut at the last backslash or colon found by NameStart. SplitPath finds the root with
 * SplitRoot, which knows the drive, UNC, "\\?\" and "\\.\" forms, and then reduces the names.
 * FolderChain joins those names back into each folder, from the outermost down.
 */
#include "rt/paths.h"

namespace {
std::size_t NameStart(std::string_view path) {
    // Only backslash and colon count here, not slash. For example, "C:\a\b.txt" gives 5, so the
    // name is "b.txt" and the path is "C:\a\".
    std::size_t p = path.find_last_of("\\:");
    return p == std::string_view::npos ? 0 : p + 1;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The end of the name that starts at `from`.
std::size_t NameEnd(std::string_view path, std::size_t from) {
    while (from < path.size() && !IsSeparator(path[from])) ++from;
    return from;
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Reads "\\server\share" from `from`, adds it to the root with a closing
// backslash and returns where the names begin.
std::size_t ShareRoot(std::string_view path, std::size_t from, std::string& root) {
    const std::size_t server = NameEnd(path, from);
    root.append(path.substr(from, server - from));
    root.push_back('\\');
    // A server with no share after it gives a root of just "\\server\".
    if (server >= path.size()) return server;
    const std::size_t share = NameEnd(path, server + 1);
    root.append(path.substr(server + 1, share - server - 1));
    root.push_back('\\');
    return share;
}

// The root of a path and where its names begin.
std::size_t SplitRoot(std::string_view path, std::string& root) {
    const bool twoSeparators = path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
    // After a "\\?\" or "\\.\" prefix, a drive ends the root six characters in. For example,
    // "\\?\C:\x" gives root "\\?\C:\" and names starting at 6.
    if (twoSeparators && path.size() >= 4 && (path[2] == '?' || path[2] == '.') && IsSeparator(path[3])) {
        root.assign({'\\', '\\', path[2], '\\'});
        std::string_view rest = path.substr(4);
        if (rest.size() >= 2 && IsDriveLetter(rest[0]) && rest[1] == ':') {
            root.append(rest.substr(0, 2));
            root.push_back('\\');
            return 6;
        }
        // Setting the 0x20 bit makes the "UNC" test ignore case; the server then starts after
        // "\\?\UNC\", at offset 8.
        if (rest.size() >= 4 && (rest[0] | 0x20) == 'u' && (rest[1] | 0x20) == 'n' && (rest[2] | 0x20) == 'c' &&
            IsSeparator(rest[3])) {
            root.append("UNC\\");
            return ShareRoot(path, 8, root);
        }
        return 4;
    }
    if (twoSeparators) {
        root = "\\\\";
        return ShareRoot(path, 2, root);
    }
    // A bare drive as in "C:x" stays relative to that drive's current folder, so the root gets a
    // backslash only when one follows the colon.
    if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':') {
        root.assign(path.substr(0, 2));
        if (path.size() > 2 && IsSeparator(path[2])) root.push_back('\\');
        return 2;
    }
    // A single leading separator means the current drive's root; names still begin at 0, and the
    // separator is skipped as an empty name.
    if (!path.empty() && IsSeparator(path[0])) root = "\\";
    return 0;
}

std::size_t ExtStart(std::string_view path) {
    std::size_t dot = path.rfind('.');
    // A dot before the name start belongs to a folder. For example, "C:\a.b\c" has no extension,
    // so the result is the path's end.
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
    // An empty path becomes "\".
    if (r.empty() || r.back() != '\\') r.push_back('\\');
    return r;
}

std::string ExcludeTrailingBackslash(std::string_view path) {
    if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    return std::string(path);
}

TPathParts SplitPath(std::string_view path) {
    TPathParts parts;
    std::size_t at = SplitRoot(path, parts.Root);
    // Only a relative root can have ".." names of its own.
    const bool relative = parts.Root.empty() || parts.Root.back() == ':';
    while (at < path.size()) {
        if (IsSeparator(path[at])) {
            ++at;
            continue;
        }
        const std::size_t end = NameEnd(path, at);
        const std::string_view name = path.substr(at, end - at);
        at = end;
        if (name == ".") continue;
        // For example, "a\..\..\b" gives names {"..", "b"} under an empty root, while "C:\..\b"
        // gives {"b"}.
        if (name == "..") {
            // A ".." on top of kept ".." names piles up rather than cancelling one of them.
            if (!parts.Names.empty() && parts.Names.back() != "..")
                parts.Names.pop_back();
            else if (relative)
                parts.Names.emplace_back(name);
            continue;
        }
        parts.Names.emplace_back(name);
    }
    return parts;
}

std::vector<std::string> FolderChain(std::string_view path) {
    const TPathParts parts = SplitPath(path);
    std::vector<std::string> chain;
    std::string folder = parts.Root;
    for (const std::string& name : parts.Names) {
        // The root already ends in a backslash, is empty or is a bare "C:", so nothing goes
        // between the root and the first name. For example, root "C:\" with {a, b} gives "C:\a"
        // and then "C:\a\b".
        if (folder.size() > parts.Root.size()) folder.push_back('\\');
        folder += name;
        chain.push_back(folder);
    }
    return chain;
}
