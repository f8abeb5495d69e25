#pragma once

#include "datastruct/object.h"
#include "datastruct/typegrp.h"

#include <wx/string.h>

#include <list>

class TQList;
class TQuorvellan;

// A Conditions record: a stored flag (a variable) or a combination of two
// other conditions (an expression).
class TTCondition : public TQuorvellanObject
{
public:
    // An empty handle.
    TTCondition() = default;
    // A handle on the same record as `object`.
    explicit TTCondition(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTCondition(const TTCondition& other) = default;
    TTCondition& operator=(const TTCondition& other) = default;
    ~TTCondition() override = default;

    static TTypeGroup* GetTypeGroup() { return &typeGroup; }
    // Rebuilds the type group for files of `fileVersion` read by a program
    // of `currentVersion`: its fields in declaration order, then its
    // callbacks.
    static void InitType(int fileVersion, int currentVersion);
    // A new condition is a variable combining with AND.
    static void OnCreate(TQuorvellanObject& object);
    // Runs on every record read from a data file (not from a savegame).
    static void OnInit(TQuorvellanObject& object);

    // The truth of the condition. An empty handle (an operand that is not
    // set) is true; a variable is its ConditionValue; an expression combines
    // its two operands (each negated where asked) with its operator (0 AND,
    // 1 OR, any other the first operand alone; a missing operand leaves the
    // other one alone) and negates the result where asked. Every condition
    // of the tree is evaluated at most once per call, so operands shared in
    // a game file cost nothing extra. A condition met again while its own
    // evaluation is under way is a cyclic definition: a warning names the
    // chain and that operand counts as false.
    bool IsTrue() const;
    // The same, with `chain` the conditions whose evaluation is already
    // under way, outermost first (left as it was given).
    bool IsTrue(const TQList& chain) const;

    // Sets a variable's value, notifying the handlers that watch it. False,
    // and nothing happens, for an empty handle, an expression, or a value
    // that is already the one asked for.
    bool SetTo(bool value);

    // Appends the console listing of all conditions of the game, sorted by
    // name, with their stored values.
    static void PrintConditions(std::list<wxString>& lines, const TQuorvellan& game);

    static TTypeGroup typeGroup;
};
