// The running actions of the game. For now the list is always empty.
#pragma once

class TQuorvellanObject;

class TGAction
{
public:
    // Starts an action; its first parts run in the frame's action pass.
    static void AddRunningAction(const TQuorvellanObject&) {}
    // One pass of the interpreter over every running action.
    static void ContinueRunningActions() {}
    // Stops and deletes every running action.
    static void ClearActions() {}
};
