/* Run-time defaults of the ThreadSanitizer build, linked into every executable. TSAN_OPTIONS in the
 * environment still overrides them.
 *
 * Only our own code is instrumented. Qt, libobs, Mesa and the C++ library are not: their own loads
 * and stores are unseen anyway, and ignore_noninstrumented_modules keeps what they do through
 * intercepted calls (memcpy, free) out of the picture as well, so a race between two pieces of
 * third-party code is never reported, while their locks (pthread calls) still order our accesses.
 * A report does not end the process (the rest of the run may show more); the exit code fails it.
 *
 * With VOREN_SANITIZER_REPORTS naming a folder, every report is also written there, one file per
 * process, so a report in a helper or a client started by a test cannot go unseen even when that
 * process's output is thrown away (scripts/test.sh fails the run when the folder is not empty). */

#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

const char *__tsan_default_options(void)
{
    return "ignore_noninstrumented_modules=1:second_deadlock_stack=1";
}

int __tsan_get_report_data(void *report, const char **description, int *count, int *stack_count,
                           int *mop_count, int *loc_count, int *mutex_count, int *thread_count,
                           int *unique_tid_count, void **sleep_trace, uintptr_t trace_size);
int __tsan_get_report_stack(void *report, uintptr_t idx, void **trace, uintptr_t trace_size);
int __tsan_get_report_mop(void *report, uintptr_t idx, int *tid, void **addr, int *size, int *write,
                          int *atomic, void **trace, uintptr_t trace_size);
int __tsan_get_report_loc(void *report, uintptr_t idx, const char **type, void **addr, uintptr_t *start,
                          uintptr_t *size, int *tid, int *fd, int *suppressable, void **trace,
                          uintptr_t trace_size);
int __tsan_get_report_thread(void *report, uintptr_t idx, int *tid, uint64_t *os_id, int *running, const char **name,
                             int *parent_tid, void **trace, uintptr_t trace_size);
void __sanitizer_symbolize_pc(void *pc, const char *fmt, char *out_buf, size_t out_buf_size);

enum { TraceSize = 32 };

/* The report callback runs inside the run-time with its report lock held: nothing in here may be
 * instrumented, or an access of its own could ask for another report. */
#define NOT_INSTRUMENTED __attribute__((no_sanitize("thread")))

NOT_INSTRUMENTED static void put(int fd, const char *text)
{
    size_t left = strlen(text);
    while (left > 0) {
        ssize_t w = write(fd, text, left);
        if (w <= 0)
            break;
        text += w;
        left -= (size_t)w;
    }
}

NOT_INSTRUMENTED static void put_trace(int fd, void **trace)
{
    for (int i = 0; i < TraceSize && trace[i]; ++i) {
        char frame[1024];
        __sanitizer_symbolize_pc(trace[i], "    %F %L\n", frame, sizeof frame);
        put(fd, frame);
    }
}

/* Called by the run-time for every report it prints (suppressed ones are not), after printing. */
NOT_INSTRUMENTED void __tsan_on_report(void *report)
{
    const char *dir = getenv("VOREN_SANITIZER_REPORTS");
    if (!dir || !*dir)
        return;
    char exe[512];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = '\0';
    const char *name = strrchr(exe, '/');
    name = name ? name + 1 : "unknown";
    char path[1024];
    snprintf(path, sizeof path, "%s/tsan.%s.%ld", dir, name, (long)getpid());
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;

    const char *description = "";
    int count = 0, stacks = 0, mops = 0, locs = 0, mutexes = 0, threads = 0, tids = 0;
    void *sleep[TraceSize] = {0};
    __tsan_get_report_data(report, &description, &count, &stacks, &mops, &locs, &mutexes, &threads, &tids,
                           sleep, TraceSize);
    char line[1024];
    snprintf(line, sizeof line, "ThreadSanitizer: %s in %s (pid %ld)\n", description, name, (long)getpid());
    put(fd, line);
    for (int i = 0; i < mops; ++i) {
        int tid = 0, size = 0, is_write = 0, atomic = 0;
        void *addr = 0;
        void *trace[TraceSize] = {0};
        __tsan_get_report_mop(report, (uintptr_t)i, &tid, &addr, &size, &is_write, &atomic, trace, TraceSize);
        snprintf(line, sizeof line, "  %s%s of size %d at %p by thread T%d:\n", atomic ? "atomic " : "",
                 is_write ? "write" : "read", size, addr, tid);
        put(fd, line);
        put_trace(fd, trace);
    }
    for (int i = 0; i < stacks; ++i) {
        void *trace[TraceSize] = {0};
        __tsan_get_report_stack(report, (uintptr_t)i, trace, TraceSize);
        put(fd, "  stack:\n");
        put_trace(fd, trace);
    }
    for (int i = 0; i < locs; ++i) {
        const char *type = "";
        void *addr = 0;
        uintptr_t start = 0, size = 0;
        int tid = 0, fdesc = 0, suppressable = 0;
        void *trace[TraceSize] = {0};
        __tsan_get_report_loc(report, (uintptr_t)i, &type, &addr, &start, &size, &tid, &fdesc, &suppressable,
                              trace, TraceSize);
        snprintf(line, sizeof line, "  location: %s of size %lu at %p\n", type, (unsigned long)size,
                 start ? (void *)start : addr);
        put(fd, line);
        put_trace(fd, trace);
    }
    for (int i = 0; i < threads; ++i) {
        int tid = 0, running = 0, parent = 0;
        uint64_t os_id = 0;
        const char *thread_name = 0;
        void *trace[TraceSize] = {0};
        __tsan_get_report_thread(report, (uintptr_t)i, &tid, &os_id, &running, &thread_name, &parent, trace, TraceSize);
        const int named = thread_name && *thread_name;
        snprintf(line, sizeof line, "  thread T%d%s%s%s created by T%d at:\n", tid, named ? " '" : "",
                 named ? thread_name : "", named ? "'" : "", parent);
        put(fd, line);
        put_trace(fd, trace);
    }
    put(fd, "\n");
    close(fd);
}
