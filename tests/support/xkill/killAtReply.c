/* Loaded into the player (LD_PRELOAD) by the tests that take its X server
 * away at a point they choose: the server is killed just before the player
 * waits for a chosen answer from it, and the wait goes on only once the
 * connection has seen the server's end. So the loss lands at the same step
 * of the player's work on every run, however loaded the machine is.
 *
 * KILLATREPLY_PID: the server's process number.
 * KILLATREPLY_AT:  "xlib:N"   - the N-th answer Xlib waits for;
 *                  "driver:N" - the N-th answer that a library other than
 *                               Xlib and xcb waits for itself (the GL
 *                               driver talks to the server that way).
 * Every answer goes through xcb's wait; the caller's library tells whose
 * wait it is. Nothing happens without both variables. */
#define _GNU_SOURCE
#include "support/hangBound.h"

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xcb/xcb.h>

/* The GL driver and the platform layer may wait on threads of their own. */
static atomic_long s_xlibWaits;
static atomic_long s_driverWaits;

static int CallerIs(const void* address, const char* library)
{
    Dl_info info;
    memset(&info, 0, sizeof info);
    return dladdr(address, &info) != 0 && info.dli_fname && strstr(info.dli_fname, library) != NULL;
}

static void MaybeKill(xcb_connection_t* connection, const void* caller)
{
    const char* pid = getenv("KILLATREPLY_PID");
    const char* at = getenv("KILLATREPLY_AT");
    if (!pid || !at)
        return;
    const int xlib = CallerIs(caller, "libX11.");
    /* xcb's own waits (while a connection starts) count for neither. */
    if (!xlib && CallerIs(caller, "libxcb."))
        return;
    const long count = 1 + atomic_fetch_add(xlib ? &s_xlibWaits : &s_driverWaits, 1);
    const char* kind = xlib ? "xlib:" : "driver:";
    if (strncmp(at, kind, strlen(kind)) != 0 || count != atol(at + strlen(kind)))
        return;
    kill((pid_t)atol(pid), SIGKILL);
    /* The wait goes on once the server's end has reached the connection
     * (or the tests' bound on a hang has passed). */
    struct pollfd end = {xcb_get_file_descriptor(connection), POLLIN, 0};
    poll(&end, 1, QV_HANG_BOUND_SECONDS * 1000);
}

/* The library's own function of that name; looking it up more than once
 * (two threads at once) finds the same address. */
static void* Next(_Atomic(void*)* cached, const char* name)
{
    void* next = atomic_load(cached);
    if (!next)
    {
        next = dlsym(RTLD_NEXT, name);
        atomic_store(cached, next);
    }
    return next;
}

void* xcb_wait_for_reply(xcb_connection_t* c, unsigned int request, xcb_generic_error_t** e)
{
    static _Atomic(void*) cached;
    void* (*next)(xcb_connection_t*, unsigned int, xcb_generic_error_t**);
    *(void**)&next = Next(&cached, "xcb_wait_for_reply");
    MaybeKill(c, __builtin_return_address(0));
    return next(c, request, e);
}

void* xcb_wait_for_reply64(xcb_connection_t* c, uint64_t request, xcb_generic_error_t** e)
{
    static _Atomic(void*) cached;
    void* (*next)(xcb_connection_t*, uint64_t, xcb_generic_error_t**);
    *(void**)&next = Next(&cached, "xcb_wait_for_reply64");
    MaybeKill(c, __builtin_return_address(0));
    return next(c, request, e);
}
