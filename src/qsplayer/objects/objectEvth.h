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
#include "qsplayer/objects/objectGame.h"

class THObject : public TGObject, public TEventHandlerInterface
{
public:
    // Listens to its record and to the variable conditions of its
    // ObjectCondition.
    explicit THObject(const TQuorvellanObject& object);
    ~THObject() override;

    void OnEvent(TEventEnum kind, int field, TQuorvellanObject* object) override;

    // Listens to every variable condition the condition is built from
    // (conditionListener.h).
    void RegisterConditions(const TQuorvellanObject& condition);
    void UnRegisterConditions();
    const TQList& GetRegisteredConditions() const { return m_registeredConditions; }

private:
    TQList m_registeredConditions;
};
