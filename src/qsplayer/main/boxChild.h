// The process that shows the platform layer's message box. SDL's X11 box
// runs in a child it forks (no exec) while the calling thread waits for
// that child; should it fail, it tries a box program (zenity) in a child
// it forks and execs. A quit signal must be able to end that wait, and the
// signal handler cannot know the child's process id from SDL: while a box
// is shown, each child forked from the showing thread notes its own id in
// a page it shares with the player (a fork handler), and the quit ends it.
// The id is forgotten as soon as the wait for the child has returned (the
// child reaped), so that no later process of that id is hit.
// Such a child also dies with the player (the kernel's parent-death
// signal, SIGKILL), however the player ends: a player killed outright
// leaves no box on the screen.
#pragma once

// The exit code of a child forked for the box that ends itself at once
// because the player quits.
constexpr int kBoxChildQuitExitCode = 1;

// From here until EndBoxChildWatch, a child forked from the calling thread
// notes its process id for EndBoxChild and dies with the player, and one
// forked after EndBoxChild (or after the player died) ends itself at once.
// False when the shared page cannot be had (the box is then shown without
// the watch: a quit waits for it).
bool BeginBoxChildWatch();
void EndBoxChildWatch();

// Ends the box's child (SIGKILL), so that the wait for it returns, and
// makes every box child forked later end at once: the player quits.
// Async-signal-safe; nothing before the first BeginBoxChildWatch.
void EndBoxChild();
