// memset, memcpy and memmove as WebAssembly's memory.fill and memory.copy (bulk memory,
// which every supported browser has). Emscripten's C library, linked for size, does them a
// byte at a time; these come first in the link and so take their place. Only this file is
// compiled for bulk memory, so that it is the one place that needs the feature.
#include <stddef.h>

void* memset(void* destination, int value, size_t count) {
  return __builtin_memset(destination, value, count);
}

void* memcpy(void* restrict destination, const void* restrict source, size_t count) {
  return __builtin_memcpy(destination, source, count);
}

void* memmove(void* destination, const void* source, size_t count) {
  return __builtin_memmove(destination, source, count);
}
