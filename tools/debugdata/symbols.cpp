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

}  // namespace

std::string ProcedureName(std::string_view demangled) {
    // A stdcall C function keeps its argument size: "Func@12".
    if (std::size_t at = demangled.rfind('@'); at != std::string_view::npos && demangled.find('(') == std::string_view::npos &&
                                               at + 1 < demangled.size() &&
                                               demangled.find_first_not_of("0123456789", at + 1) == std::string_view::npos)
        demangled = demangled.substr(0, at);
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
