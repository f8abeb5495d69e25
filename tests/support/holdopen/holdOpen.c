/* Loaded into the player (LD_PRELOAD) by the tests that hold it up while it
 * opens a file of its game, as a file system that does not answer would:
 * the open waits until the test lets it go, or for good. So the player is
 * held at the same step of its work on every run, however loaded the
 * machine is.
 *
 * HOLDOPEN_PATH:    the end of a path: the first open of a path that ends so
 *                   ("pictures/loading.png") is held.
 * HOLDOPEN_HELD:    a file made when the hold begins.
 * HOLDOPEN_RELEASE: a file whose appearance ends the hold; without this
 *                   variable the hold lasts for good.
 * Nothing happens without HOLDOPEN_PATH and HOLDOPEN_HELD. */
#define _GNU_SOURCE
/* The library defines the open functions itself, not their fortified
 * inline forms. */
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static atomic_int s_held;

static int EndsWith(const char* path, const char* end)
{
    const size_t length = strlen(path);
    const size_t endLength = strlen(end);
    return endLength > 0 && length >= endLength && strcmp(path + length - endLength, end) == 0;
}

static void MaybeHold(const char* path)
{
    const char* end = getenv("HOLDOPEN_PATH");
    const char* held = getenv("HOLDOPEN_HELD");
    const char* release = getenv("HOLDOPEN_RELEASE");
    if (!path || !end || !held || !EndsWith(path, end) || atomic_exchange(&s_held, 1) != 0)
        return;
    /* The mark is made by the system call itself: not through the open
     * that this library stands in for. */
    const long fd = syscall(SYS_openat, AT_FDCWD, held, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        close((int)fd);
    for (;;)
    {
        if (release && syscall(SYS_faccessat, AT_FDCWD, release, F_OK) == 0)
            return;
        const struct timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, NULL);
    }
}

static int NeedsMode(int flags)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

/* The library's own function of that name. */
typedef int (*TOpen)(const char*, int, ...);
typedef int (*TOpenAt)(int, const char*, int, ...);
typedef int (*TOpenChecked)(const char*, int);
typedef int (*TOpenAtChecked)(int, const char*, int);

/* The mode that follows `flags` in a call of an open function, when the
 * flags call for one. */
#define READ_MODE(flags, mode)                                                                                     \
    mode_t mode = 0;                                                                                               \
    if (NeedsMode(flags))                                                                                          \
    {                                                                                                              \
        va_list arguments;                                                                                         \
        va_start(arguments, flags);                                                                                \
        mode = (mode_t)va_arg(arguments, int);                                                                     \
        va_end(arguments);                                                                                         \
    }

#define HOLD_OPEN(name)                                                                                            \
    int name(const char* path, int flags, ...)                                                                     \
    {                                                                                                              \
        READ_MODE(flags, mode)                                                                                     \
        MaybeHold(path);                                                                                           \
        return ((TOpen)dlsym(RTLD_NEXT, #name))(path, flags, mode);                                               \
    }

#define HOLD_OPENAT(name)                                                                                          \
    int name(int directory, const char* path, int flags, ...)                                                      \
    {                                                                                                              \
        READ_MODE(flags, mode)                                                                                     \
        MaybeHold(path);                                                                                           \
        return ((TOpenAt)dlsym(RTLD_NEXT, #name))(directory, path, flags, mode);                                  \
    }

/* The forms a program built with _FORTIFY_SOURCE calls when the flags are
 * not known at compile time (they take no mode). */
#define HOLD_OPEN_CHECKED(name)                                                                                    \
    int name(const char* path, int flags)                                                                          \
    {                                                                                                              \
        MaybeHold(path);                                                                                           \
        return ((TOpenChecked)dlsym(RTLD_NEXT, #name))(path, flags);                                              \
    }

#define HOLD_OPENAT_CHECKED(name)                                                                                  \
    int name(int directory, const char* path, int flags)                                                           \
    {                                                                                                              \
        MaybeHold(path);                                                                                           \
        return ((TOpenAtChecked)dlsym(RTLD_NEXT, #name))(directory, path, flags);                                 \
    }

HOLD_OPEN(open)
HOLD_OPEN(open64)
HOLD_OPENAT(openat)
HOLD_OPENAT(openat64)
HOLD_OPEN_CHECKED(__open_2)
HOLD_OPEN_CHECKED(__open64_2)
HOLD_OPENAT_CHECKED(__openat_2)
HOLD_OPENAT_CHECKED(__openat64_2)
