// The player's entry point; everything else is the player library's shell.
#include "qsplayer/main/shell.h"

int main(int argc, char** argv)
{
    SetPlayerHeap();
    return PlayerMain(argc, argv);
}
