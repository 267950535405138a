#include "engine/webview2.h"

#if !defined(_WIN32)

#include <cstdlib>

// Engines that are not COM servers hand out strings from the C heap; the caller frees them like task memory.
void* CoTaskMemAlloc(std::size_t size) {
    return std::malloc(size == 0 ? 1 : size);
}

void CoTaskMemFree(void* block) {
    std::free(block);
}

#endif
