// The scene object the scene makes for every object it shows: a TGObject
// that follows the writes to its record and to the variable conditions its
// ObjectCondition is built from.
//
// A condition change switches the object on or off and finds the object
// under a still mouse again; scroll-factor and visibility writes change the
// parallax and the opacity.
#pragma once

#include "datastruct/datagrp.h"
#include "datastruct/object.h"
#include "qsplayer/objectGame.h"

class THObject : public TGObject, public TEventHandlerInterface
{
public:
    // Listens to its record and to the variable conditions of its
    // ObjectCondition.
    explicit THObject(const TQuorvellanObject& object);
    ~THObject() override;

    void OnEvent(TEventEnum kind, int field, TQuorvellanObject* object) override;

    // Listens to every variable condition the condition is built from. The
    // tree is walked with a stack of its own and each condition is followed
    // once a walk, so a deep or shared tree costs neither the call stack nor
    // exponential time; a condition that contains itself is reported
    // ("cyclic reference") and not followed again.
    void RegisterConditions(const TQuorvellanObject& condition);
    void UnRegisterConditions();
    const TQList& GetRegisteredConditions() const { return m_registeredConditions; }

private:
    TQList m_registeredConditions;
};
