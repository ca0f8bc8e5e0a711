/*
 * Pulls unqualified class names out of Itanium-mangled RTTI names and walks first-base chains
 * through the ABI's class type info. It works on views into the mangled name, so no memory is
 * allocated.
 */
#include "rt/class_name.h"

#include <cxxabi.h>

#include "rt/strings.h"

namespace {

// Reads one <source-name> (decimal length then that many characters).
bool ReadSourceName(std::string_view& m, std::string_view& out) {
    std::size_t len = 0, i = 0;
    while (i < m.size() && m[i] >= '0' && m[i] <= '9') {
        len = len * 10 + static_cast<std::size_t>(m[i] - '0');
        // Stops before the length can overflow, since no valid length exceeds what remains.
        if (len > m.size()) return false;
        ++i;
    }
    if (i == 0 || i + len > m.size()) return false;
    out = m.substr(i, len);
    m.remove_prefix(i + len);
    return true;
}

const std::type_info* FirstBase(const std::type_info& t) {
    // Single-inheritance info names its base directly; multiple or virtual inheritance yields the
    // first listed base; a root class gives null.
    if (auto si = dynamic_cast<const abi::__si_class_type_info*>(&t)) return si->__base_type;
    if (auto vmi = dynamic_cast<const abi::__vmi_class_type_info*>(&t))
        return vmi->__base_count > 0 ? vmi->__base_info[0].__base_type : nullptr;
    return nullptr;
}

}  // namespace

std::string_view ClassNameOf(const std::type_info& type) {
    std::string_view m = type.name();
    if (!m.empty() && m[0] == '*') m.remove_prefix(1);  // local-linkage marker
    std::string_view last;
    // For "N2rt6EAbortE" the loop reads "rt", then "EAbort", and returns the last one read.
    if (!m.empty() && m[0] == 'N') {  // nested name: N <prefix>... <name> E
        m.remove_prefix(1);
        while (!m.empty() && m[0] != 'E') {
            if (m.substr(0, 2) == "St") {  // std:: abbreviation
                m.remove_prefix(2);
                continue;
            }
            if (!ReadSourceName(m, last)) return {};
        }
        return last;
    }
    if (m.substr(0, 2) == "St") m.remove_prefix(2);
    // A plain name such as "6EAbort" gives "EAbort".
    if (!ReadSourceName(m, last)) return {};
    return last;
}

bool InheritsFromName(const std::type_info& type, std::string_view className) {
    // Only first bases are followed, so a name reached through a second base is never matched.
    for (const std::type_info* t = &type; t; t = FirstBase(*t))
        if (SameText(ClassNameOf(*t), className)) return true;
    return false;
}

std::string ClassChainOf(const std::type_info& type, std::string_view separator) {
    std::string chain;
    for (const std::type_info* t = &type; t; t = FirstBase(*t)) {
        if (!chain.empty()) chain += separator;
        chain += ClassNameOf(*t);
    }
    return chain;
}
