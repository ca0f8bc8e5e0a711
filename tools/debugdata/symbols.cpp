#include "tools/debugdata/symbols.h"

#include <sstream>

namespace {

// Removes the trailing parameter list and qualifiers: everything from the
// "(" that matches the last ")" on.
std::string_view WithoutParameters(std::string_view name) {
    for (std::string_view q : {" const", " volatile", " &&", " &"})
        while (name.size() > q.size() && name.substr(name.size() - q.size()) == q) name.remove_suffix(q.size());
    if (name.empty() || name.back() != ')') return name;
    int depth = 0;
    for (std::size_t i = name.size(); i-- > 0;) {
        if (name[i] == ')') ++depth;
        if (name[i] == '(' && --depth == 0) return name.substr(0, i);
    }
    return name;
}

// Splits at "::" outside of <>, () and {}.
std::vector<std::string> Scopes(std::string_view name) {
    std::vector<std::string> parts;
    int depth = 0;
    std::size_t from = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == '<' || c == '(' || c == '{' || c == '[') ++depth;
        if (c == '>' || c == ')' || c == '}' || c == ']') --depth;
        if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':') {
            parts.emplace_back(name.substr(from, i - from));
            from = i + 2;
            ++i;
        }
    }
    parts.emplace_back(name.substr(from));
    return parts;
}

std::string NoDots(std::string s) {
    for (char& c : s)
        if (c == '.') c = '_';
    return s;
}

// A function template's name begins with its return type ("void std::f<int>"):
// the name is what follows the last blank outside brackets, unless that blank
// belongs to an operator's name ("operator new", "operator bool").
std::string_view WithoutReturnType(std::string_view name) {
    int depth = 0;
    std::size_t cut = std::string_view::npos;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == '<' || c == '(' || c == '{' || c == '[') ++depth;
        if (c == '>' || c == ')' || c == '}' || c == ']') --depth;
        if (depth == 0 && c == ' ') {
            std::string_view before = name.substr(0, i);
            if (before.size() >= 8 && before.substr(before.size() - 8) == "operator") break;
            cut = i;
        }
    }
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

bool IsDigits(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos; }

// GCC's parts split off a function and its specialised copies are named
// after the function they came from: "f(int) [clone .cold]" in C++,
// "f.part.0" or "WinMain@16.cold" in C, several of them in a row.
std::string_view WithoutClones(std::string_view name) {
    static constexpr std::string_view kSuffixes[] = {".cold",     ".part",       ".isra",       ".constprop",
                                                     ".lto_priv", ".localalias", ".specialized"};
    for (;;) {
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        if (!name.empty() && name.back() == ']') {
            const std::size_t open = name.rfind(" [clone ");
            if (open == std::string_view::npos) return name;
            name = name.substr(0, open);
            continue;
        }
        std::string_view rest = name;
        if (const std::size_t dot = rest.rfind('.'); dot != std::string_view::npos && IsDigits(rest.substr(dot + 1)))
            rest = rest.substr(0, dot);  // the copy's number
        bool cut = false;
        for (std::string_view suffix : kSuffixes)
            if (rest.size() > suffix.size() && rest.substr(rest.size() - suffix.size()) == suffix) {
                name = rest.substr(0, rest.size() - suffix.size());
                cut = true;
                break;
            }
        if (!cut) return name;
    }
}

// A stdcall function keeps its argument size: "Func@12", "TX::F(int)@8".
std::string_view WithoutArgumentSize(std::string_view name) {
    const std::size_t at = name.rfind('@');
    if (at == std::string_view::npos || at == 0 || !IsDigits(name.substr(at + 1))) return name;
    return name.substr(0, at);
}

}  // namespace

std::string ProcedureName(std::string_view demangled) {
    demangled = WithoutArgumentSize(WithoutClones(demangled));
    std::vector<std::string> parts = Scopes(WithoutReturnType(WithoutParameters(demangled)));
    std::string procedure = NoDots(parts.back());
    if (parts.size() == 1) return procedure;
    std::string scope;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) scope += (i ? "::" : "") + parts[i];
    return NoDots(scope) + "." + procedure;
}

std::vector<TProcedureStart> ParseSymbols(std::string_view listing, std::uint32_t imageBase) {
    std::vector<TProcedureStart> procedures;
    std::istringstream in{std::string(listing)};
    std::string text;
    while (std::getline(in, text)) {
        if (!text.empty() && text.back() == '\r') text.pop_back();
        // "0040152e T name with blanks(int, char)"
        if (text.size() < 11 || text[8] != ' ' || text[10] != ' ') continue;
        if (text[9] != 'T' && text[9] != 't') continue;
        if (text[11] == '.') continue;  // section symbols
        const unsigned long long a = std::stoull(text.substr(0, 8), nullptr, 16);
        if (a < imageBase) continue;
        procedures.push_back({static_cast<std::uint32_t>(a - imageBase), ProcedureName(text.substr(11))});
    }
    return procedures;
}
