// The buttons an interface builds from its Buttons records, by ButtonType:
// a command (TGCommand, types 3 and 6: a verb that a click makes the active
// command), a scroll button (TGScrollButton, types 1 and 2: moves the
// interface's window of items), a place holder (TGPlaceHolder, type 0: a
// frame in which the interface shows an item) and an action area
// (TGActionArea, type 4: only runs its actions).
//
// All are THButton: a TMButton that listens to its record and to every
// variable condition its ButtonCondition is built from. A change of such a
// condition has the interface switch all its buttons anew; a new
// ButtonCondition moves the listening to the new tree.
#pragma once

#include "datastruct/datagrp.h"
#include "datastruct/id.h"
#include "qsplayer/objects/buttonGame.h"

class TGInterface;

class THButton : public TMButton, public TEventHandlerInterface
{
public:
    // A button of `owner` (not owned; may be null), listening to its record
    // and its condition's variable conditions.
    THButton(const TQuorvellanObject& button, TGInterface* owner);
    ~THButton() override;
    THButton(const THButton&) = delete;
    THButton& operator=(const THButton&) = delete;

    void OnEvent(TEventEnum kind, int field, TQuorvellanObject* object) override;

    // Listens to every variable condition the condition is built from
    // (conditionListener.h).
    void RegisterConditions(const TQuorvellanObject& condition);
    void UnRegisterConditions();
    const TQList& GetRegisteredConditions() const { return m_registeredConditions; }
    TGInterface* GetOwnerInterface() const { return m_pOwner; }

protected:
    // The interface record the button belongs to: its owner's, else the
    // record that holds the button.
    TQuorvellanObject GetInterfaceRecord() const;

private:
    TQList m_registeredConditions;
    TGInterface* m_pOwner = nullptr;
};

class TGCommand : public THButton
{
public:
    using THButton::THButton;

    // A left click, double click or hold makes this the interface's active
    // command (and so the character's and the game's); the button's own
    // actions are matched with the command from before the click.
    void ExecuteEvent(TGEventInfo& info) override;
    // The interface's standard command is this button.
    bool IsStandardCommand() const;
};

class TGScrollButton : public THButton
{
public:
    // `backwards` for a scroll-up button.
    TGScrollButton(const TQuorvellanObject& button, TGInterface* owner, bool backwards);

    // A left click, double click or hold moves the interface's scroll
    // position by its step (backwards for a scroll-up button; the sum
    // saturates at the int range and the interface clamps it); then the
    // button's own actions.
    void ExecuteEvent(TGEventInfo& info) override;
    // Nothing.
    void HandlePostExecution(TGEventInfo& info, const TGActionInfo& action) override;

    bool IsBackwards() const { return m_backwards; }

private:
    bool m_backwards = false;
};

class TGPlaceHolder : public THButton
{
public:
    using THButton::THButton;
};

class TGActionArea : public THButton
{
public:
    using THButton::THButton;
};
