/*
 * Names an address inside a module, first from its debug data through the module's unit index,
 * else from the export entry that module.Functions.Find returns. Enciphered debug data needs a
 * password, asked for once per module from a process-wide handler set by SetDebugPasswordRequest.
 * The password is turned into the module's key and checked against the stored check value before
 * any name is deciphered. Results go into TBeaconDebugInfo, with the detail level that was
 * reached.
 */
#include "crash/capture/callstack/debug_lookup.h"

#include <vector>

#include "crash/capture/callstack/debug_data.h"

namespace {

// A function-local static, built on first use and shared by every module.
TDebugPasswordRequest& PasswordRequest() {
    static TDebugPasswordRequest request;
    return request;
}

constexpr std::size_t kMaxPasswordLength = 255;

// Enciphered names need the module's key: asked for once, then kept.
void EnsureKey(TBeaconModuleInfo& module) {
    // The flag is set before asking, so the handler is asked at most once per module even when it
    // gives no password.
    if (module.KeyRequested) return;
    module.KeyRequested = true;
    std::string password;
    try {
        // An unset request leaves the password empty.
        if (const TDebugPasswordRequest& request = PasswordRequest()) password = request(module);
    } catch (...) {
        // A failing handler counts as no password.
        password.clear();
    }
    if (password.size() > kMaxPasswordLength) password.resize(kMaxPasswordLength);
    module.DebugDataKey = password;
    module.Key = MakeCipherKey(password);
    // A key is made even from an empty password; only one that passes the check is used for names.
    module.KeyAccepted = DebugKeyAccepted(SplitDebugData(module.DebugData, module.DataVersion).CheckValue, module.Key);
}

bool LookupSource(TBeaconModuleInfo& module, std::uint32_t address, TBeaconDebugInfo& info) {
    // Addresses below the module's handle have no relative address.
    if (!module.HasDebugData() || address < module.Handle) return false;
    TDebugNames names;
    names.Version = module.DataVersion;
    if (DebugNamesEnciphered(names.Version)) {
        EnsureKey(module);
        // An unaccepted key leaves names.Key null, so enciphered names come out as "?" plus
        // Base64.
        if (module.KeyAccepted) names.Key = &module.Key;
    }
    const std::string_view units = SplitDebugData(module.DebugData, module.DataVersion).Units;
    // The index is built once, on the first lookup, from the unit records.
    if (!module.DebugIndex.Built()) module.DebugIndex.Build(units, module.DataVersion);
    TSourceLocation where;
    if (!module.DebugIndex.Lookup(units, names, address - module.Handle, where)) return false;
    info.Detail = ddSourceCode;
    info.UnitName = std::move(where.Unit);
    info.ClassName = std::move(where.Class);
    info.ProcedureName = std::move(where.Procedure);
    info.Line = where.Line;
    info.Offset = where.Offset;
    return true;
}

std::vector<std::string> SplitDots(std::string_view s) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        std::size_t dot = s.find('.', from);
        parts.emplace_back(s.substr(from, dot == std::string_view::npos ? std::string_view::npos : dot - from));
        if (dot == std::string_view::npos) return parts;
        from = dot + 1;
    }
}

// Unit first, procedure last, whatever lies between is the class.
void SplitDotted(std::string_view dotted, std::string& unit, std::string& className, std::string& procedure) {
    std::vector<std::string> parts = SplitDots(dotted);
    procedure = parts.back();
    if (parts.size() >= 2) unit = parts.front();
    // "Unit.TA.TB.Run" gives unit "Unit", class "TA.TB" and procedure "Run"; a single part sets
    // only the procedure.
    for (std::size_t i = 1; i + 1 < parts.size(); ++i) className += (i > 1 ? "." : "") + parts[i];
}

}  // namespace

void SetDebugPasswordRequest(TDebugPasswordRequest request) { PasswordRequest() = std::move(request); }

TBeaconDebugDetail DecodeExportName(std::string_view name, std::string& unit, std::string& className,
                                    std::string& procedure) {
    unit.clear();
    className.clear();
    procedure.clear();
    TBeaconDebugDetail detail;
    // "@Unit@TA@Run$x" is cut at "$", loses its leading "@", and its "@" become dots:
    // "Unit.TA.Run".
    if (!name.empty() && name[0] == '@') {
        std::string s(name.substr(0, name.find('$')));
        if (!s.empty() && s.back() == '@') s.pop_back();
        s.erase(0, 1);
        // The second "@" of "@@" turns to "_", so "A@@B" gives "A._B" rather than an empty part.
        if (std::size_t twin = s.find("@@"); twin != std::string::npos) s[twin + 1] = '_';
        for (char& c : s)
            if (c == '@') c = '.';
        SplitDotted(s, unit, className, procedure);
        detail = ddUnitAndProcedure;
    } else if (name.find('.') != std::string_view::npos) {
        // Dotted names are cut at their first "@" before splitting.
        SplitDotted(name.substr(0, name.find('@')), unit, className, procedure);
        detail = ddUnitAndProcedure;
    } else if (!name.empty() && name[0] != '?') {
        procedure = name;
        detail = ddProcedure;
    } else {
        return ddNone;
    }
    if (!procedure.empty() && procedure[0] == '@') procedure[0] = '_';
    return detail;
}

void LookupInModule(TBeaconModuleInfo& module, std::uint32_t address, TBeaconDebugInfo& info) {
    // When the debug data finds nothing, the record falls back to module level; a decodable export
    // name then raises it.
    if (LookupSource(module, address, info)) return;
    info.Detail = ddModule;
    info.UnitName.clear();
    info.ClassName.clear();
    info.ProcedureName.clear();
    info.Line = 0;
    info.Offset = 0;
    if (const TBeaconFunctionInfo* f = module.Functions.Find(address)) {
        std::string unit, className, procedure;
        TBeaconDebugDetail detail = DecodeExportName(f->Name, unit, className, procedure);
        if (detail != ddNone) {
            info.Detail = detail;
            info.UnitName = std::move(unit);
            info.ClassName = std::move(className);
            info.ProcedureName = std::move(procedure);
        }
    }
}
