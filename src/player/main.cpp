// The player's entry point; everything else is the player library's shell.
#include "modellib/importProcess.h"
#include "qsplayer/main/shell.h"

int main(int argc, char** argv)
{
    // A quit signal has the player's own handler from the first line on,
    // also while the model reader is forked (the reader sets every handler
    // back to its default) and while the libraries start (none sets one of
    // its own). The handler starts no thread, so the player still has the
    // single thread the reader's start asks for.
    CatchQuitSignals();
    SetPlayerHeap();
    // The process that makes the model files' readers starts here, while the
    // player is small and has a single thread: each model read then forks
    // that small process, never the grown player (importProcess.h). Should
    // it not start, the first model read says so in the log, which is not
    // open yet here, and forks the player.
    modellib::StartReaderProcess();
    return PlayerMain(argc, argv);
}
