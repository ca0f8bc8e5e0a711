#include "crash/capture/callstack/call_stack.h"

#include <algorithm>

namespace {
[[noreturn]] void OutOfRange(int index) {
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

template <typename V>
void CheckIndex(const V& items, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) OutOfRange(index);
}
}  // namespace

TBeaconDebugDetails AcceptedDetails(const TCallStackOptions& options) {
    TBeaconDebugDetails mask = DetailBit(ddSourceCode);
    if (options.Contains(csoShowDLLs)) mask |= DetailBit(ddProcedure);
    if (options.Contains(csoShowBPLs)) mask |= DetailBit(ddUnitAndProcedure);
    return mask;
}

const TBeaconDebugInfo& TBeaconStackList::GetItem(int index) const {
    CheckIndex(items_, index);
    return *items_[static_cast<std::size_t>(index)];
}

TBeaconDebugInfo& TBeaconStackList::GetItem(int index) {
    CheckIndex(items_, index);
    return *items_[static_cast<std::size_t>(index)];
}

void TBeaconStackList::AddFrom(const TBeaconDebugInfo& item) { Add(item); }

void TBeaconStackList::Add(TBeaconDebugInfo item) {
    items_.push_back(std::make_unique<TBeaconDebugInfo>(std::move(item)));
}

void TBeaconStackList::Delete(int index) {
    CheckIndex(items_, index);
    items_.erase(items_.begin() + index);
}

const TBeaconFunctionInfo& TBeaconFunctionsList::GetItem(int index) const {
    CheckIndex(items_, index);
    return items_[static_cast<std::size_t>(index)];
}

void TBeaconFunctionsList::Sort() {
    std::stable_sort(items_.begin(), items_.end(),
                     [](const TBeaconFunctionInfo& a, const TBeaconFunctionInfo& b) { return a.Start < b.Start; });
}

void TBeaconFunctionsList::Delete(int index) {
    CheckIndex(items_, index);
    items_.erase(items_.begin() + index);
}

const TBeaconFunctionInfo* TBeaconFunctionsList::Find(std::uint32_t address) const {
    // The last function that starts at or before the address: a function
    // that ends where the next one begins must not claim the next one's
    // first byte.
    auto after = std::upper_bound(items_.begin(), items_.end(), address,
                                  [](std::uint32_t a, const TBeaconFunctionInfo& f) { return a < f.Start; });
    if (after == items_.begin()) return nullptr;
    TBeaconFunctionInfo& f = *(after - 1);
    if (f.Size == kFunctionSizeUnknown) f.Size = sizeOf_ ? sizeOf_(f.Start) : 1;
    return static_cast<std::uint64_t>(address) <= static_cast<std::uint64_t>(f.Start) + f.Size ? &f : nullptr;
}

TBeaconModuleInfo& TBeaconModulesList::GetItem(int index) {
    CheckIndex(items_, index);
    return *items_[static_cast<std::size_t>(index)];
}

TBeaconModuleInfo& TBeaconModulesList::Add(std::unique_ptr<TBeaconModuleInfo> item) {
    items_.push_back(std::move(item));
    return *items_.back();
}

void TBeaconModulesList::Delete(int index) {
    CheckIndex(items_, index);
    items_.erase(items_.begin() + index);
}

void TBeaconModulesList::Clear() {
    items_.clear();
    bare_.clear();
}

int TBeaconModulesList::IndexOf(std::uint32_t handle) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->Handle == handle) return static_cast<int>(i);
    return -1;
}

TBeaconModuleInfo* TBeaconModulesList::ModuleOfAddress(std::uint32_t address) {
    for (auto& m : items_)
        if (m->ModuleType != mtUnknown && m->Holds(address)) return m.get();
    return nullptr;
}

const TBeaconModuleInfo& TBeaconModulesList::BareRecord(std::uint32_t handle, std::string fileName,
                                                        std::uint32_t imageSize) {
    for (auto& m : bare_)
        if (m->Handle == handle && m->FileName == fileName) return *m;
    auto m = std::make_unique<TBeaconModuleInfo>();
    m->Handle = handle;
    m->FileName = std::move(fileName);
    m->ImageSize = imageSize;
    bare_.push_back(std::move(m));
    return *bare_.back();
}
