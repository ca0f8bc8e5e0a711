/*
 * Reads a text options description into a TBeaconModuleOptions, one "Name = value" line at a time.
 * ApplyOptionsDescription trims each line and hands it to ApplyLine. ApplyLine either parses a
 * Text[kind] text or looks the name up in a table built once from BEACON_OPTION_FIELDS, whose
 * entries parse the value with a TValue cursor and call the matching setter. Any EConvertError
 * gains a "line N: " prefix, and quoted UTF-8 text is stored in code page 1251.
 */
#include "tools/bbdata/options_description.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <type_traits>
#include <vector>

#include "rt/exception.h"
#include "rt/string_list.h"
#include "rt/strings.h"

namespace {
// Code points of bytes 0x80-0xFF in code page 1251; 0 where it has none.
constexpr std::uint16_t Cp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0000, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Names are in enum order, so the index that TValue::Member returns is the TMessageType value.
std::vector<std::string_view> MessageTypeNames() {
    std::vector<std::string_view> names;
    for (int i = 0; i < MessageTypeCount; ++i) names.push_back(MessageTypeName(static_cast<TMessageType>(i)));
    return names;
}

bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads the value part of one line.
class TValue {
public:
    // Holds only a view, so the text must outlive the TValue.
    explicit TValue(std::string_view text) : text_(text) {}

    // Static and [[noreturn]] so that ApplyLine can use it too, and so that Bool and Member need
    // no return after it.
    [[noreturn]] static void Fail(const std::string& message) { throw EConvertError(message); }

    void Blanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    }
    bool Next(char c) {
        Blanks();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    void Expect(char c) {
        if (!Next(c)) Fail(std::string("\"") + c + "\" expected");
    }
    // Rejects leftover text, which is how "12 3" fails with unexpected "3" after Word took "12".
    void End() {
        Blanks();
        if (pos_ != text_.size()) Fail("unexpected \"" + std::string(text_.substr(pos_)) + "\"");
    }

    // A word is an optional '-' followed by name characters and stops at any other character; an
    // empty word fails as a missing value, while a lone "-" passes here and Integer rejects it.
    std::string Word() {
        Blanks();
        std::size_t start = pos_;
        if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
        while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
        if (start == pos_) Fail("a value is missing");
        return std::string(text_.substr(start, pos_ - start));
    }

    std::string String() {
        Expect('"');
        // Plain text is UTF-8 and becomes code page 1251; a \xHH byte is
        // taken as it is.
        std::string out, run;
        // run gathers UTF-8 bytes and is converted before each \x byte is appended, so a raw byte
        // never joins UTF-8 decoding: \x41\xFF yields the bytes 0x41 and 0xFF.
        for (;;) {
            if (pos_ >= text_.size()) Fail("the text has no closing quote");
            char c = text_[pos_++];
            if (c == '"') break;
            if (c != '\\') {
                run += c;
                continue;
            }
            if (pos_ >= text_.size()) Fail("the text has no closing quote");
            char e = text_[pos_++];
            switch (e) {
                case '"': run += '"'; break;
                case '\\': run += '\\'; break;
                case 'r': run += '\r'; break;
                case 'n': run += '\n'; break;
                case 't': run += '\t'; break;
                case 'x': {
                    int hi = pos_ < text_.size() ? HexDigit(text_[pos_]) : -1;
                    int lo = pos_ + 1 < text_.size() ? HexDigit(text_[pos_ + 1]) : -1;
                    if (hi < 0 || lo < 0) Fail("\\x needs two hexadecimal digits");
                    pos_ += 2;
                    out += Utf8ToCp1251(run);
                    run.clear();
                    out += static_cast<char>(hi * 16 + lo);
                    break;
                }
                default: Fail(std::string("unknown escape \\") + e);
            }
        }
        return out + Utf8ToCp1251(run);
    }

    std::int64_t Integer(std::int64_t min, std::int64_t max) {
        std::string w = Word();
        // Words longer than 12 characters, sign included, count as not a number, which keeps v far
        // below the int64 limit; "3000000000" passes that check and fails only the range check.
        std::size_t i = w[0] == '-' ? 1 : 0;
        if (i == w.size() || w.size() > 12) Fail("\"" + w + "\" is not a number");
        std::int64_t v = 0;
        for (; i < w.size(); ++i) {
            if (w[i] < '0' || w[i] > '9') Fail("\"" + w + "\" is not a number");
            v = v * 10 + (w[i] - '0');
        }
        if (w[0] == '-') v = -v;
        if (v < min || v > max) Fail(w + " is out of range");
        return v;
    }

    bool Bool() {
        std::string w = Word();
        if (SameText(w, "True")) return true;
        if (SameText(w, "False")) return false;
        Fail("\"" + w + "\" is neither True nor False");
    }

    // An exact, case-sensitive search whose result is the position in names; the error quotes
    // names[0], so names must not be empty.
    int Member(std::span<const std::string_view> names) {
        std::string w = Word();
        int i = 0;
        for (std::string_view n : names) {
            if (n == w) return i;
            ++i;
        }
        Fail("\"" + w + "\" is not one of " + std::string(names[0]) + "...");
    }

    // "[]" gives an empty set; otherwise one or more comma-separated members must be followed by
    // ']', so "[a" fails with "]" expected.
    template <typename Set>
    Set Members(std::span<const std::string_view> names) {
        Set set;
        Expect('[');
        if (Next(']')) return set;
        do set.Include(static_cast<typename Set::Member>(Member(names)));
        while (Next(','));
        Expect(']');
        return set;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

using TApply = std::function<void(TBeaconModuleOptions&, TValue&)>;

struct TProperty {
    std::string_view Name;
    TApply Apply;
};

// Lets ParseValue tell TOptionSet types apart from plain integers.
template <typename T>
struct TIsOptionSet : std::false_type {};
template <typename E, std::size_t N>
struct TIsOptionSet<TOptionSet<E, N>> : std::true_type {};

// A value of the option's type, in the form its type is written.
template <typename T>
T ParseValue(TValue& v) {
    // The branches are tried in order, so strings, bools, enums and option sets are taken before
    // the integer fallback, whose limits come from T itself; 65536 fails for SMTPPort in the
    // tests.
    if constexpr (std::is_same_v<T, std::string>)
        return v.String();
    else if constexpr (std::is_same_v<T, bool>)
        return v.Bool();
    else if constexpr (std::is_enum_v<T>)
        return static_cast<T>(v.Member(MemberNames(T{})));
    else if constexpr (TIsOptionSet<T>::value)
        return v.Members<T>(MemberNames(typename T::Member{}));
    else
        return static_cast<T>(v.Integer(std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// TStringList options get no entry, so naming one in a description is an unknown option.
template <typename T>
void AddProperty(std::vector<TProperty>& properties, std::string_view name,
                 void (TBeaconModuleOptions::*set)(T)) {
    // The lists are written as ExceptionFilter pairs.
    if constexpr (!std::is_same_v<T, TStringList>)
        properties.push_back({name, [set](TBeaconModuleOptions& o, TValue& v) { (o.*set)(ParseValue<T>(v)); }});
}

const std::vector<TProperty>& Properties() {
    // Built on first use and kept until the program exits; C++ runs this initialisation once even
    // when several threads call it.
    static const std::vector<TProperty> properties = [] {
        std::vector<TProperty> p;
// Each field that BEACON_OPTION_FIELDS lists adds an entry under its own name, which parses to its
// declared type and calls Set followed by that name.
#define BEACON_OPTION_PROPERTY(Name, Type, Default, Setter) AddProperty<Type>(p, #Name, &TBeaconModuleOptions::Set##Name);
        BEACON_OPTION_FIELDS(BEACON_OPTION_PROPERTY)
#undef BEACON_OPTION_PROPERTY
        p.push_back({"ExceptionFilter", [](TBeaconModuleOptions& o, TValue& v) {
                         std::string cls = v.String();
                         v.Expect(',');
                         std::string msg = v.String();
                         TStringList names = o.ExceptionClassName(), messages = o.ExceptionMessage();
                         // Keep the lists paired even if a description mixes in nothing else.
                         while (names.Count() < messages.Count()) names.Add("");
                         while (messages.Count() < names.Count()) messages.Add("");
                         names.Add(cls);
                         messages.Add(msg);
                         o.SetExceptionClassName(names);
                         o.SetExceptionMessage(messages);
                     }});
        return p;
    }();
    return properties;
}

void ApplyLine(std::string_view line, TBeaconModuleOptions& options) {
    // Splits at the first '=', so a quoted value may itself contain '='.
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) TValue::Fail("\"Name = value\" expected");
    std::string name = Trim(line.substr(0, eq));
    TValue value(line.substr(eq + 1));
    // Text[kind] sets a customised text; the kind between the brackets is trimmed and must be one
    // whole member name, and the value must be quoted.
    if (name.starts_with("Text[") && name.ends_with("]")) {
        std::string kind = Trim(std::string_view(name).substr(5, name.size() - 6));
        TValue kindValue(kind);
        auto type = static_cast<TMessageType>(kindValue.Member(MessageTypeNames()));
        kindValue.End();
        options.SetCustomizedTexts(type, value.String());
    } else {
        const TProperty* found = nullptr;
        // A linear search that keeps the last match, so of two entries with one name the later one
        // applies.
        for (const TProperty& p : Properties())
            if (p.Name == name) found = &p;
        if (!found) TValue::Fail("unknown option \"" + name + "\"");
        found->Apply(options, value);
    }
    // Runs after either branch, so text left after any value is an error.
    value.End();
}
}  // namespace

// Decodes each UTF-8 sequence to a code point and rejects bad lead bytes, cut sequences, bad
// continuation bytes and overlong forms. ASCII passes through unchanged; any other code point is
// mapped by searching the 128-entry table for the byte that carries it.
std::string Utf8ToCp1251(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        std::uint32_t cp;
        int extra;
        if (b < 0x80) {
            cp = b;
            extra = 0;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            extra = 3;
        } else {
            throw EConvertError("broken UTF-8");
        }
        // Needs extra bytes after position i: with 2 bytes left and extra 2, the sequence is cut.
        if (text.size() - i <= static_cast<std::size_t>(extra)) throw EConvertError("broken UTF-8");
        for (int k = 1; k <= extra; ++k) {
            auto c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((c & 0xC0) != 0x80) throw EConvertError("broken UTF-8");
            // Each continuation byte adds six bits: 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
            cp = cp << 6 | (c & 0x3F);
        }
        i += static_cast<std::size_t>(extra) + 1;
        static constexpr std::uint32_t shortest[] = {0, 0x80, 0x800, 0x10000};
        // Rejects a value that fits a shorter form, such as 0xC0 0x80 for zero.
        if (cp < shortest[extra]) throw EConvertError("broken UTF-8");
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        }
        int byte = -1;
        for (int k = 0; k < 128; ++k)
            if (Cp1251High[k] == cp) byte = 0x80 + k;
        if (byte < 0) throw EConvertError("U+" + IntToHex(cp, 4) + " has no code page 1251 character");
        out += static_cast<char>(byte);
    }
    return out;
}

// Every line counts from 1, blank and comment lines too, and an error inside ApplyLine is rethrown
// with that number.
void ApplyOptionsDescription(std::string_view text, TBeaconModuleOptions& options) {
    std::vector<std::string> lines = SplitLines(text);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        std::string line = Trim(lines[n]);
        if (n == 0 && line.starts_with("\xEF\xBB\xBF")) line = Trim(line.substr(3));
        if (line.empty() || line[0] == '#') continue;
        try {
            ApplyLine(line, options);
        } catch (const EConvertError& e) {
            throw EConvertError("line " + std::to_string(n + 1) + ": " + e.Message());
        }
    }
}
