/* Loaded into the player (LD_PRELOAD) by the tests that send it a signal
 * while the platform layer (SDL) starts: the first call of SDL_Init or
 * SDL_InitSubSystem is held until the test lets it go, so that the signal
 * comes at that step of the start on every run, however loaded the machine
 * is.
 *
 * HOLDINIT_HELD:    a file made when the hold begins.
 * HOLDINIT_RELEASE: a file whose appearance ends the hold.
 * HOLDINIT_AFTER:   when set, the hold comes once SDL's own start of the
 *                   call is done, not before it.
 * Nothing happens without HOLDINIT_HELD and HOLDINIT_RELEASE. The hold ends
 * by itself once the tests' bound on a hang has passed, should no test let
 * it go. */
#define _GNU_SOURCE
#include "support/hangBound.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static atomic_int s_held;

static void MaybeHold(int after)
{
    const char* held = getenv("HOLDINIT_HELD");
    const char* release = getenv("HOLDINIT_RELEASE");
    if (!held || !release || (getenv("HOLDINIT_AFTER") != NULL) != after || atomic_exchange(&s_held, 1) != 0)
        return;
    const int fd = open(held, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        close(fd);
    /* A signal that interrupts a pause does not end the hold. */
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const time_t deadline = now.tv_sec + QV_HANG_BOUND_SECONDS;
    while (access(release, F_OK) != 0 && clock_gettime(CLOCK_MONOTONIC, &now) == 0 && now.tv_sec < deadline)
    {
        const struct timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, NULL);
    }
}

typedef int (*TInit)(uint32_t);

#define HOLD_INIT(name)                                                                                            \
    int name(uint32_t flags)                                                                                       \
    {                                                                                                              \
        MaybeHold(0);                                                                                              \
        const int result = ((TInit)dlsym(RTLD_NEXT, #name))(flags);                                               \
        MaybeHold(1);                                                                                              \
        return result;                                                                                             \
    }

HOLD_INIT(SDL_Init)
HOLD_INIT(SDL_InitSubSystem)
