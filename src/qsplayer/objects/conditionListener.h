// Listening to the variable conditions a condition tree is built from.
//
// Scene objects and interface buttons are shown while a condition holds;
// they register on every variable condition under it, so that a change of
// any of them reaches them at once. The tree is walked with a stack of its
// own and each condition is followed once a walk, so neither a deep chain
// nor a tree sharing operands costs the call stack or exponential time. A
// condition that contains itself is reported once per cycle found, with
// the chain from the root ("Condition '%s' (id: %d) has a cyclic reference:
// ..."), and not followed again; the conditions found so far stay
// registered.
#pragma once

#include "datastruct/id.h"
#include "datastruct/object.h"

class TEventHandlerInterface;

// Registers `handler` (change events) on every variable condition of the
// tree under `condition` and appends each to `registered`, once a walk.
void RegisterVariableConditions(const TQuorvellanObject& condition, TEventHandlerInterface* handler,
                                TQList& registered);
// Unregisters `handler` from every condition of `registered` and empties it.
void UnRegisterVariableConditions(TEventHandlerInterface* handler, TQList& registered);
