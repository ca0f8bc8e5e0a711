#pragma once
// Owners of Windows handles: each is closed exactly once, on every path out.
#include <windows.h>

#include <type_traits>
#include <utility>

template <typename T, BOOL(WINAPI* Close)(T)>
class TScopedHandleOf {
public:
    TScopedHandleOf() = default;
    explicit TScopedHandleOf(T handle) : handle_(handle) {}
    ~TScopedHandleOf() { Reset(); }
    TScopedHandleOf(TScopedHandleOf&& other) noexcept : handle_(other.Release()) {}
    TScopedHandleOf& operator=(TScopedHandleOf&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    TScopedHandleOf(const TScopedHandleOf&) = delete;
    TScopedHandleOf& operator=(const TScopedHandleOf&) = delete;

    T Get() const { return handle_; }
    // Kernel calls fail with null or with INVALID_HANDLE_VALUE, depending on
    // the call: neither is a handle.
    bool Valid() const {
        if constexpr (std::is_same_v<T, HANDLE>)
            return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE;
        else
            return handle_ != T();
    }
    explicit operator bool() const { return Valid(); }
    // Gives the handle up without closing it.
    T Release() { return std::exchange(handle_, T()); }
    void Reset(T handle = T()) {
        if (Valid()) Close(handle_);
        handle_ = handle;
    }

private:
    T handle_ = T();
};

using TScopedHandle = TScopedHandleOf<HANDLE, CloseHandle>;
using TScopedFindHandle = TScopedHandleOf<HANDLE, FindClose>;
using TScopedView = TScopedHandleOf<LPCVOID, UnmapViewOfFile>;
using TScopedLibrary = TScopedHandleOf<HMODULE, FreeLibrary>;
using TScopedGdiObject = TScopedHandleOf<HGDIOBJ, DeleteObject>;
