/*
 * Builds a crash report in a static buffer from inside the signal handler and passes it to bcrash.
 * One handler serves the five signals; it writes a header line and up to 64 stack frames through
 * appendf, which advances the caller's write position along the buffer.
 */
#include "platform/crashsignals.h"

#include <util/base.h>

#include <initializer_list>

#include <dlfcn.h>
#include <execinfo.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>

namespace platform {

static char crashText[16384];

static void appendf(size_t &used, const char *format, ...)
{
    // vsnprintf returns the full length even when it cuts the text, so `used` can pass 16384;
    // later calls then add nothing.
    if (used >= sizeof(crashText))
        return;
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(crashText + used, sizeof(crashText) - used, format, args);
    va_end(args);
    if (n > 0)
        used += size_t(n);
}

static void onFatalSignal(int sig, siginfo_t *info, void *)
{
    // Runs once: a second fault inside the handler falls through to the default action.
    signal(sig, SIG_DFL);
    size_t used = 0;
    appendf(used, "Unhandled signal %d (%s) at address %p\n\nStack:\n", sig, strsignal(sig),
            info ? info->si_addr : nullptr);
    void *frames[64];
    const int count = backtrace(frames, 64);
    for (int i = 0; i < count; ++i) {
        Dl_info where;
        if (dladdr(frames[i], &where) && where.dli_fname) {
            // The offset counts from the nearest symbol, or from the module's load address when no
            // symbol is known.
            appendf(used, "  #%02d %p %s(%s+%#lx)\n", i, frames[i], where.dli_fname,
                    where.dli_sname ? where.dli_sname : "?",
                    (unsigned long)((char *)frames[i] - (char *)(where.dli_saddr ? where.dli_saddr : where.dli_fbase)));
        } else {
            appendf(used, "  #%02d %p\n", i, frames[i]);
        }
    }
    bcrash("%s", crashText);   // the installed crash handler ends the process
}

void InstallCrashSignalHandlers()
{
    // After a stack overflow the normal stack has no room left for the handler, so it gets this
    // one.
    static char altStack[64 * 1024];
    stack_t ss = {};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof(altStack);
    sigaltstack(&ss, nullptr);

    struct sigaction action = {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        sigaction(sig, &action, nullptr);
}

} // namespace platform
