// Stands in for the C library's sync calls: each one waits and then fails
// as the environment says, or goes to the real call. The real call is
// looked up past this library, which also keeps a sanitizer's own
// interceptors in the chain.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

// Set by a test through kavro_test_sync_configure, in place of the
// environment (which a running process cannot change safely).
static int configured;
static long configuredDelayMs;
static char configuredSpare[1024];

void kavro_test_sync_configure(long delayMs, const char *spare)
{
    __atomic_store_n(&configuredDelayMs, delayMs, __ATOMIC_SEQ_CST);
    snprintf(configuredSpare, sizeof configuredSpare, "%s", spare ? spare : "");
    __atomic_store_n(&configured, 1, __ATOMIC_SEQ_CST);
}

static void waitAsTold(void)
{
    char number[32];
    const char *delay = getenv("KAVRO_TEST_SYNC_DELAY_MS");
    if (__atomic_load_n(&configured, __ATOMIC_SEQ_CST)) {
        snprintf(number, sizeof number, "%ld", __atomic_load_n(&configuredDelayMs, __ATOMIC_SEQ_CST));
        delay = number;
    }
    if (!delay || !*delay)
        return;
    const long ms = strtol(delay, NULL, 10);
    if (ms <= 0)
        return;
    struct timespec left = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// The errno a sync is to fail with, or 0.
static int failureAsTold(void)
{
    const char *fail = getenv("KAVRO_TEST_SYNC_FAIL");
    if (!fail || !*fail)
        return 0;
    if (strcmp(fail, "ENOSPC") == 0)
        return ENOSPC;
    if (strcmp(fail, "EDQUOT") == 0)
        return EDQUOT;
    return EIO;
}

static long syncCount;

// How many sync calls the process made so far; a test finds it with
// dlsym(RTLD_DEFAULT, "kavro_test_sync_count").
long kavro_test_sync_count(void) { return __atomic_load_n(&syncCount, __ATOMIC_SEQ_CST); }

// Whether the file behind `fd` is spared: its path holds the text of
// KAVRO_TEST_SYNC_SPARE (a test that looks at some files only).
static int spared(int fd)
{
    const char *spare = __atomic_load_n(&configured, __ATOMIC_SEQ_CST) ? configuredSpare : getenv("KAVRO_TEST_SYNC_SPARE");
    if (!spare || !*spare || fd < 0)
        return 0;
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return 0;
    path[n] = '\0';
    return strstr(path, spare) != NULL;
}

// Waits, then 0 to go on to the real call or -1 with errno set.
static int intercept(int fd)
{
    __atomic_add_fetch(&syncCount, 1, __ATOMIC_SEQ_CST);
    const int saved = errno;
    if (spared(fd)) {
        errno = saved;
        return 0;
    }
    waitAsTold();
    const int fail = failureAsTold();
    if (fail) {
        errno = fail;
        return -1;
    }
    errno = saved;
    return 0;
}

#define REAL(name, type) ((type)dlsym(RTLD_NEXT, name))

int fsync(int fd)
{
    if (intercept(fd) != 0)
        return -1;
    return REAL("fsync", int (*)(int))(fd);
}

int fdatasync(int fd)
{
    if (intercept(fd) != 0)
        return -1;
    return REAL("fdatasync", int (*)(int))(fd);
}

int syncfs(int fd)
{
    if (intercept(fd) != 0)
        return -1;
    return REAL("syncfs", int (*)(int))(fd);
}

int sync_file_range(int fd, off64_t offset, off64_t nbytes, unsigned int flags)
{
    if (intercept(fd) != 0)
        return -1;
    return REAL("sync_file_range", int (*)(int, off64_t, off64_t, unsigned int))(fd, offset, nbytes, flags);
}
