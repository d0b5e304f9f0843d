/* Run-time defaults of the sanitizer build, linked into every executable. ASAN_OPTIONS and
 * UBSAN_OPTIONS in the environment still override them.
 *
 * With VOREN_SANITIZER_REPORTS naming a folder, every report is also written there as one file
 * per process, so a report in a helper or a client started by a test cannot go unseen even when
 * that process's output is thrown away (scripts/test.sh fails the run when the folder is not empty). */

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Leak checks are off: Qt and libobs keep some allocations until the process exits.
 * The quarantine of freed memory is 32 MB, not 256: once full, the thread that frees recycles a
 * tenth of it at once, and a tenth of 256 MB of small blocks held the GUI thread of a program
 * reading megabyte frames for half a second or more at random points, past the bounds the tests
 * set on its stretches of work.
 * Freed pages stay with the allocator (allocator_release_to_os_interval_ms=-1): giving them back
 * is done by whichever thread frees next, page range by page range, and on a busy machine those
 * calls held a GUI thread for most of a second. Kept pages are used again by later allocations,
 * so a program's peak is what it was; what it holds after a flood is read from the allocator's own
 * count in this build. */
const char *__asan_default_options(void)
{
    return "detect_leaks=0:halt_on_error=1:abort_on_error=1:check_initialization_order=1"
           ":strict_init_order=1:detect_stack_use_after_return=1:quarantine_size_mb=32"
           ":allocator_release_to_os_interval_ms=-1";
}

const char *__ubsan_default_options(void)
{
    return "halt_on_error=1:print_stacktrace=1";
}

static void write_report(const char *kind, const char *text)
{
    const char *dir = getenv("VOREN_SANITIZER_REPORTS");
    if (!dir || !*dir)
        return;
    char exe[512];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = '\0';
    const char *name = strrchr(exe, '/');
    char path[1024];
    snprintf(path, sizeof path, "%s/%s.%s.%ld", dir, kind, name ? name + 1 : "unknown", (long)getpid());
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    size_t left = strlen(text);
    while (left > 0) {
        ssize_t w = write(fd, text, left);
        if (w <= 0)
            break;
        text += w;
        left -= (size_t)w;
    }
    close(fd);
}

void __asan_set_error_report_callback(void (*callback)(const char *));

static void asan_report(const char *text)
{
    write_report("asan", text);
}

__attribute__((constructor)) static void install_report_callback(void)
{
    __asan_set_error_report_callback(asan_report);
}

void __ubsan_get_current_report_data(const char **kind, const char **message, const char **file,
                                     unsigned *line, unsigned *column, char **address);

/* Called by the run-time for every undefined-behaviour report, before it is printed. */
void __ubsan_on_report(void)
{
    const char *kind = "", *message = "", *file = "";
    unsigned line = 0, column = 0;
    char *address = NULL;
    __ubsan_get_current_report_data(&kind, &message, &file, &line, &column, &address);
    char text[2048];
    snprintf(text, sizeof text, "%s:%u:%u: runtime error (%s): %s\n", file ? file : "?", line, column,
             kind ? kind : "?", message ? message : "");
    write_report("ubsan", text);
}
