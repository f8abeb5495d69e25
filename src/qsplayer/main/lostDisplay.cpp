#include "qsplayer/main/lostDisplay.h"

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// The longest the callback may take before the alarm ends the process: as
// long as a quit signal's end may take. The end joins the sound manager's
// thread, closes the audio device and writes the volumes and the log,
// which a busy machine can stretch to seconds; the alarm is there only for
// an end that is stuck.
constexpr unsigned kTeardownSeconds = 30;

TLostDisplayCallback s_onLost = nullptr;
// The process that installed the handler: the player. A process forked
// from it without an exec (the platform layer's message box runs in one)
// inherits Xlib's handler and the fault handler, but none of the player's
// threads, sound or log writer: its own lost display ends it at once.
pid_t s_player = 0;
// The thread that ends the process; 0 until one does.
std::atomic<long> s_endingThread{0};

xcb_connection_t* s_watch = nullptr;
int s_watchFd = -1;
char s_displayName[256] = "";

long ThreadId()
{
    return static_cast<long>(syscall(SYS_gettid));
}

void EndAtAlarm(int)
{
    // Only async-signal-safe calls: the teardown it cuts short may hold
    // any lock.
    const ssize_t written = write(STDERR_FILENO, kLostDisplayCutShort, sizeof kLostDisplayCutShort - 1);
    (void)written;
    _exit(kLostDisplayExitCode);
}

[[noreturn]] void EndProcess(const char* display)
{
    if (s_player != 0 && getpid() != s_player)
        _exit(kLostDisplayExitCode);
    long none = 0;
    const long self = ThreadId();
    if (!s_endingThread.compare_exchange_strong(none, self))
    {
        // Met again on the thread that ends the process: it is over.
        if (none == self)
            _exit(kLostDisplayExitCode);
        // Another thread ends the process; this one stays out of its way.
        for (;;)
            pause();
    }
    struct sigaction alarmAction;
    std::memset(&alarmAction, 0, sizeof alarmAction);
    alarmAction.sa_handler = EndAtAlarm;
    sigemptyset(&alarmAction.sa_mask);
    sigaction(SIGALRM, &alarmAction, nullptr);
    // The alarm must get through even when the player was started with it
    // blocked.
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
    alarm(kTeardownSeconds);
    if (s_onLost)
        s_onLost(display ? display : "");
    std::fflush(nullptr);
    _exit(kLostDisplayExitCode);
}

int OnIOError(Display* display)
{
    EndProcess(display ? DisplayString(display) : s_displayName);
}

// True when the watch connection has reached its end. Only system calls:
// it runs in a signal handler too. Whatever the server sent meanwhile is
// read and dropped on the way to the end.
bool WatchAtEnd()
{
    if (s_watchFd < 0)
        return false;
    char bytes[512];
    for (int reads = 0; reads < 64; ++reads)
    {
        pollfd wait{s_watchFd, POLLIN, 0};
        if (poll(&wait, 1, 0) < 0)
            return false;
        if (wait.revents & (POLLHUP | POLLERR))
            return true;
        if (!(wait.revents & POLLIN))
            return false;
        const ssize_t got = recv(s_watchFd, bytes, sizeof bytes, MSG_DONTWAIT);
        if (got == 0)
            return true;
        if (got < 0)
            return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
    }
    return false;
}

// The window's set-up under watch.
//
// A limit of the guard: the jump leaves the driver's frames where they
// stood, with whatever locks they held (Xlib's display lock, the driver's
// own), and the end that follows (the callback) runs code that may meet
// such a lock. The callback makes no X call; should it still wait on a
// lock of the interrupted driver, the alarm ends the process within
// kTeardownSeconds, saying so on standard error.
sigjmp_buf s_guardJump;
volatile sig_atomic_t s_guarding = 0;
std::atomic<long> s_guardThread{0};
struct sigaction s_previousSegv;
struct sigaction s_previousBus;

void OnFault(int signal, siginfo_t* info, void*)
{
    // A fault of the guarded thread's own code (not a signal another
    // process or thread sent) while the server is gone.
    const bool fault = info && info->si_code > 0;
    if (fault && s_guarding && ThreadId() == s_guardThread.load() && WatchAtEnd())
    {
        s_guarding = 0;
        siglongjmp(s_guardJump, 1);
    }
    // Not a lost display: the handler in place before takes it. A fault
    // comes again as this handler returns; a signal that was sent comes
    // only once, so it is sent again (it is blocked until this handler
    // returns).
    sigaction(signal, signal == SIGSEGV ? &s_previousSegv : &s_previousBus, nullptr);
    if (!fault)
        raise(signal);
}

void RestoreFaultHandlers()
{
    sigaction(SIGSEGV, &s_previousSegv, nullptr);
    sigaction(SIGBUS, &s_previousBus, nullptr);
}
} // namespace

void InstallLostDisplayHandler(TLostDisplayCallback onLost)
{
    s_onLost = onLost;
    s_player = getpid();
    if (const char* name = std::getenv("DISPLAY"))
        std::snprintf(s_displayName, sizeof s_displayName, "%s", name);
    XSetIOErrorHandler(OnIOError);
}

bool WatchDisplay()
{
    if (s_watch)
        return true;
    xcb_connection_t* watch = xcb_connect(nullptr, nullptr);
    if (!watch || xcb_connection_has_error(watch))
    {
        if (watch)
            xcb_disconnect(watch);
        return false;
    }
    s_watch = watch;
    s_watchFd = xcb_get_file_descriptor(watch);
    return true;
}

bool IsDisplayGone()
{
    if (!s_watch)
        return false;
    // Reading what the server sent finds the connection's end, if it came.
    while (xcb_generic_event_t* event = xcb_poll_for_event(s_watch))
        std::free(event);
    return xcb_connection_has_error(s_watch) != 0;
}

void EndForLostDisplay()
{
    EndProcess(s_displayName);
}

bool IsEndingForLostDisplay()
{
    return s_endingThread.load() != 0;
}

bool RunWhileDisplayMayGo(bool (*step)(void* context), void* context)
{
    if (!s_watch)
        return step(context);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = OnFault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &s_previousSegv);
    sigaction(SIGBUS, &action, &s_previousBus);
    s_guardThread.store(ThreadId());
    if (sigsetjmp(s_guardJump, 1) != 0)
    {
        // The driver crashed on the answers of a server that is gone.
        RestoreFaultHandlers();
        EndForLostDisplay();
    }
    s_guarding = 1;
    const bool done = step(context);
    s_guarding = 0;
    RestoreFaultHandlers();
    return done;
}
