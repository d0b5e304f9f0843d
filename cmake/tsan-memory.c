/* The memory copies of our own code, as ThreadSanitizer is to see them, linked into every executable
 * and shared library of the ThreadSanitizer build.
 *
 * The compiler copies a struct's plain fields with one memcpy call, and the instrumentation leaves
 * memcpy, memmove and memset to the run-time's interceptors. Those ignore their calls under
 * ignore_noninstrumented_modules (tsan-options.c), which on Linux takes no module for instrumented,
 * ours included: a race on a copied struct (one thread's copy of settings another thread changes)
 * would go unseen. Every module is linked with --wrap for the three (cmake/Sanitizers.cmake), so calls
 * from our code come here, are checked as accesses at their caller, then go on to the real function.
 * Calls from Qt, libobs and the other uninstrumented libraries do not pass here. Each module has its
 * own hidden copy, so none depends on another to provide it. */

#include <stddef.h>

void __tsan_read_range_pc(void *addr, unsigned long size, void *pc);
void __tsan_write_range_pc(void *addr, unsigned long size, void *pc);

void *__real_memcpy(void *dst, const void *src, size_t size);
void *__real_memmove(void *dst, const void *src, size_t size);
void *__real_memset(void *dst, int value, size_t size);

#define WRAPPER __attribute__((visibility("hidden"), no_sanitize("thread")))

WRAPPER void *__wrap_memcpy(void *dst, const void *src, size_t size)
{
    void *pc = __builtin_return_address(0);
    if (size) {
        __tsan_read_range_pc((void *)src, size, pc);
        __tsan_write_range_pc(dst, size, pc);
    }
    return __real_memcpy(dst, src, size);
}

WRAPPER void *__wrap_memmove(void *dst, const void *src, size_t size)
{
    void *pc = __builtin_return_address(0);
    if (size) {
        __tsan_read_range_pc((void *)src, size, pc);
        __tsan_write_range_pc(dst, size, pc);
    }
    return __real_memmove(dst, src, size);
}

WRAPPER void *__wrap_memset(void *dst, int value, size_t size)
{
    if (size)
        __tsan_write_range_pc(dst, size, __builtin_return_address(0));
    return __real_memset(dst, value, size);
}
