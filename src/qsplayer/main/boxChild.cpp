#include "qsplayer/main/boxChild.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <new>

namespace
{
// Shared between the player and the children it forks (MAP_SHARED): what
// a child writes, the player reads.
struct TBoxPage
{
    std::atomic<pid_t> child;  // the box's child; 0: none yet
    std::atomic<int> quitting; // set for good by EndBoxChild
};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the page is used from a signal handler and by two processes");

std::atomic<TBoxPage*> s_page{nullptr};
// The thread that shows the box, while it does (this process's copy; a
// child keeps the value it had at the fork).
std::atomic<bool> s_watching{false};
std::atomic<pthread_t> s_showingThread{};
// The process of that thread (the player), noted before any fork of the
// box: a child compares its parent with it.
std::atomic<pid_t> s_showingProcess{0};

// Runs in every child the player forks, first thing after the fork.
void NoteForkedChild()
{
    TBoxPage* page = s_page.load();
    if (!page || !s_watching.load() || !pthread_equal(pthread_self(), s_showingThread.load()))
        return;
    // A child of this child is not the box's.
    s_watching.store(false);
    // The box's process ends with the player, however the player ends (a
    // SIGKILL included, which no handler sees): the kernel sends it SIGKILL
    // as the thread that forked it ends. That is the showing thread, which
    // waits for this child as long as the box is shown, and ends before
    // that only with the player. A player that died between the fork and
    // this call sends nothing: the child's parent is another process by
    // then, and the child ends at once.
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (getppid() != s_showingProcess.load())
        _exit(kBoxChildQuitExitCode);
    page->child.store(getpid());
    // Either the player's EndBoxChild sees the id noted above, or this
    // child sees the quit (both sequentially consistent).
    if (page->quitting.load())
        _exit(kBoxChildQuitExitCode);
}
} // namespace

bool BeginBoxChildWatch()
{
    static std::once_flag once;
    std::call_once(once, [] {
        void* shared = mmap(nullptr, sizeof(TBoxPage), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED)
            return;
        if (pthread_atfork(nullptr, nullptr, NoteForkedChild) != 0)
        {
            munmap(shared, sizeof(TBoxPage));
            return;
        }
        s_page.store(new (shared) TBoxPage{{0}, {0}});
    });
    TBoxPage* page = s_page.load();
    if (!page)
        return false;
    page->child.store(0);
    s_showingProcess.store(getpid());
    s_showingThread.store(pthread_self());
    s_watching.store(true);
    return true;
}

void EndBoxChildWatch()
{
    s_watching.store(false);
    if (TBoxPage* page = s_page.load())
        page->child.store(0);
}

void EndBoxChild()
{
    TBoxPage* page = s_page.load();
    if (!page)
        return;
    page->quitting.store(1);
    const pid_t child = page->child.load();
    if (child > 0)
        kill(child, SIGKILL);
}
