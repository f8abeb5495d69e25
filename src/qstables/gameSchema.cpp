/*
 * Ties the record types together as one schema and answers lookups in it. Two constant arrays
 * drive everything: one lists the types in setup order, the other maps table ids to them.
 * SetupGameSchema has to run before field lookups mean anything, since it fills the type groups
 * for a pair of versions. The lookups then read those shared groups, so their answers change with
 * the next setup. The clipboard record is set up with the rest but has no table id, so it is
 * reached by setup position only.
 */
#include "qstables/gameSchema.h"

#include "qstables/action.h"
#include "qstables/actionArea.h"
#include "qstables/actionPart.h"
#include "qstables/activeAction.h"
#include "qstables/activeAnimation.h"
#include "qstables/animation.h"
#include "qstables/animationFrame.h"
#include "qstables/areaAction.h"
#include "qstables/button.h"
#include "qstables/character.h"
#include "qstables/clipboardObject.h"
#include "qstables/commentSet.h"
#include "qstables/commentSetEntry.h"
#include "qstables/condition.h"
#include "qstables/cursor.h"
#include "qstables/dialog.h"
#include "qstables/dialogPart.h"
#include "qstables/font.h"
#include "qstables/game.h"
#include "qstables/interface.h"
#include "qstables/interfaceClass.h"
#include "qstables/language.h"
#include "qstables/loading.h"
#include "qstables/model.h"
#include "qstables/object.h"
#include "qstables/outfit.h"
#include "qstables/particleContainer.h"
#include "qstables/particles.h"
#include "qstables/point.h"
#include "qstables/scene.h"
#include "qstables/script.h"
#include "qstables/scriptVariable.h"
#include "qstables/sprite.h"
#include "qstables/text.h"
#include "qstables/textLanguage.h"
#include "qstables/value.h"
#include "qstables/waySystem.h"

#include <iterator>

namespace
{
// The two static functions setup and lookup need from a record class, held as plain pointers so
// that unrelated classes fit in one array.
struct TRecordType
{
    TTypeGroup* (*getTypeGroup)();
    void (*initType)(int fileVersion, int currentVersion);
};

// Builds the entry for a record class; a class without a matching GetTypeGroup or InitType fails
// to compile here.
template <class T>
constexpr TRecordType Record()
{
    return {&T::GetTypeGroup, &T::InitType};
}

// The setup order. It is also the order in which a rebuild refills the
// lookup table, so it never changes.
const TRecordType kSetupOrder[] = {
    Record<TTGame>(),
    Record<TTLoading>(),
    Record<TTCharacter>(),
    Record<TTInterface>(),
    Record<TTButton>(),
    Record<TTFont>(),
    Record<TTScene>(),
    Record<TTPoint>(),
    Record<TTObject>(),
    Record<TTAction>(),
    Record<TTActionPart>(),
    Record<TTAnimation>(),
    Record<TTCondition>(),
    Record<TTDialog>(),
    Record<TTDialogPart>(),
    Record<TTSprite>(),
    Record<TTText>(),
    Record<TTCursor>(),
    Record<TTCommentSet>(),
    Record<TTOutfit>(),
    Record<TTLanguage>(),
    Record<TTTextLanguage>(),
    Record<TTValue>(),
    Record<TTParticles>(),
    Record<TTParticleContainer>(),
    Record<TSText>(),
    Record<TSAction>(),
    Record<TSAnimation>(),
    Record<TTCommentSetEntry>(),
    Record<TTAnimationFrame>(),
    Record<TTWaySystem>(),
    Record<TTScript>(),
    Record<TTInterfaceClass>(),
    Record<TTActionArea>(),
    Record<TTAreaAction>(),
    Record<TTClipboardObject>(),
    Record<TTScriptVariable>(),
    Record<TTModel>(),
};
// Catches an entry added or dropped without changing the count, but not two entries swapped.
static_assert(std::size(kSetupOrder) == kGameRecordTypeCount);

// The record types of the tables, indexed by table id + 1 (the game record
// first).
TTypeGroup* (*const kByTable[])() = {
    &TTGame::GetTypeGroup,
    &TTCharacter::GetTypeGroup,
    &TTInterface::GetTypeGroup,
    &TTButton::GetTypeGroup,
    &TTFont::GetTypeGroup,
    &TTScene::GetTypeGroup,
    &TTPoint::GetTypeGroup,
    &TTObject::GetTypeGroup,
    &TTAction::GetTypeGroup,
    &TTActionPart::GetTypeGroup,
    &TTAnimation::GetTypeGroup,
    &TTCondition::GetTypeGroup,
    &TTDialog::GetTypeGroup,
    &TTDialogPart::GetTypeGroup,
    &TTSprite::GetTypeGroup,
    &TTText::GetTypeGroup,
    &TTCursor::GetTypeGroup,
    &TTCommentSet::GetTypeGroup,
    &TTOutfit::GetTypeGroup,
    &TTLanguage::GetTypeGroup,
    &TTTextLanguage::GetTypeGroup,
    &TTValue::GetTypeGroup,
    &TTLoading::GetTypeGroup,
    &TTParticles::GetTypeGroup,
    &TTParticleContainer::GetTypeGroup,
    &TSText::GetTypeGroup,
    &TSAction::GetTypeGroup,
    &TSAnimation::GetTypeGroup,
    &TTCommentSetEntry::GetTypeGroup,
    &TTAnimationFrame::GetTypeGroup,
    &TTWaySystem::GetTypeGroup,
    &TTScript::GetTypeGroup,
    &TTInterfaceClass::GetTypeGroup,
    &TTActionArea::GetTypeGroup,
    &TTAreaAction::GetTypeGroup,
    &TTScriptVariable::GetTypeGroup,
    &TTModel::GetTypeGroup,
};
// Only the length is checked, so each entry has to be placed by its table id: loading is second in
// the setup order but sits at index 22 here, for table 21.
static_assert(std::size(kByTable) == eQuorvellanTableCount + 1);
} // namespace

void SetupGameSchema(int fileVersion, int currentVersion)
{
    // This marks every lookup entry invalid, so it has to precede the loop; run afterwards, it
    // would wipe what the rebuilt groups had entered.
    TTypeGroup::PrepareLookupTable();
    for (const TRecordType& record : kSetupOrder)
        record.initType(fileVersion, currentVersion);
}

TTypeGroup* GetGameTypeGroup(int table)
{
    // The game record's id is -1, hence the shift by one: -1 reads entry 0, 0 the characters, 35
    // the models, and 36 gives null.
    if (table < eGame || table >= eQuorvellanTableCount)
        return nullptr;
    return kByTable[table + 1]();
}

TTypeGroup* GetGameTypeGroupInSetupOrder(size_t position)
{
    // Positions are not table ids: position 1 is the loading type, while table 1 is the
    // interfaces. The unsigned type turns a negative argument into a huge one, which gives null.
    if (position >= kGameRecordTypeCount)
        return nullptr;
    return kSetupOrder[position].getTypeGroup();
}

// Scans the group's definitions one by one. The group keeps ownership of the result, so fetch it
// again after another setup. The savegame migration relies on the null result to skip fields its
// schema lacks.
const TTypeData* FindGameField(int table, int field)
{
    const TTypeGroup* group = GetGameTypeGroup(table);
    if (!group)
        return nullptr;
    for (const auto& definition : group->GetTypes())
    {
        if (definition->GetDescription() == field)
            return definition.get();
    }
    return nullptr;
}
