// The player's entry point; everything else is the player library's shell.
#include "qsplayer/main/shell.h"

#include <malloc.h>

int main(int argc, char** argv)
{
    // The heap keeps what a frame frees: the driver's drawing grows it every
    // frame, and with glibc's defaults the top went back to the system at
    // once (about three brk calls a frame on the demo) and the next frame
    // faulted fresh pages in. Blocks of up to 32 MiB come from the heap too,
    // so that a large one freed stays for the next frame.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    return PlayerMain(argc, argv);
}
