// A library without reporter data whose functions are known to call stacks
// only through its export table.
#include <windows.h>

extern "C" {

// Calls back, so that the library's frame lies on the caller's stack.
__declspec(dllexport) __attribute__((noipa)) int ExportsCallBack(int (*callback)(void*), void* argument) {
    const int r = callback(argument);
    return r + 1;
}

__declspec(dllexport) __attribute__((noipa)) int ExportsLeaf(int x) { return x * 3 + 1; }
}
