/*
 * Builds the database of one game and carries it through creation, loading and preparation for
 * saving. A constant list of rows drives the creation of the tables, and two process-wide flags
 * keep the name registration and the first schema setup from being repeated. A load first reads
 * the file, then hands the version it found to a finishing step, which migrates the records and
 * afterwards sets the schema back to the current version. That order matters because the schema is
 * shared: left at an old file's version, it would be wrong for every other database of the
 * process.
 */
#include "qstables/quorvellanGame.h"

#include "baselib/log.h"
#include "baselib/xmlCommon.h"
#include "datastruct/datagrp.h"
#include "datastruct/loadsaveprogress.h"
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
#include "qstables/commentSet.h"
#include "qstables/commentSetEntry.h"
#include "qstables/condition.h"
#include "qstables/cursor.h"
#include "qstables/dialog.h"
#include "qstables/dialogPart.h"
#include "qstables/fieldNumbers.h"
#include "qstables/font.h"
#include "qstables/game.h"
#include "qstables/gameSchema.h"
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

#include <wx/filefn.h>

#include <algorithm>
#include <vector>

// Both flags have constant initialisers, so they are false before any constructor runs, even that
// of a database with static storage.
bool TQuorvellanGame::s_xmlNamesRegistered = false;
bool TQuorvellanGame::s_typeGroupsInitialised = false;

namespace
{
// One row holds the arguments of one AddTable call. The type group is given as a function, called
// only when tables are added. activeLinkField is -1 except for the three Active tables, which name
// a field there; flag is set for Loadings and Languages only.
struct TTableEntry
{
    int xmlName;
    eQuorvellanTable table;
    const char* enumName;
    const char* singular;
    const char* plural;
    TTypeGroup* (*typeGroup)();
    int activeLinkField;
    bool flag;
};

// The tables in creation order, which is also their order in written files.
// Loadings comes first: the pre-load of a binary file reads the game record
// and the first table only.
const TTableEntry kTables[] = {
    {Fld::Loadings, eLoadings, "eLoadings", "Loading", "Loadings", &TTLoading::GetTypeGroup, -1, true},
    {Fld::Characters, eCharacters, "eCharacters", "Character", "Characters",
     &TTCharacter::GetTypeGroup, -1, false},
    {Fld::Interfaces, eInterfaces, "eInterfaces", "Interface", "Interfaces",
     &TTInterface::GetTypeGroup, -1, false},
    {Fld::Buttons, eButtons, "eButtons", "Button", "Buttons", &TTButton::GetTypeGroup, -1, false},
    {Fld::Fonts, eFonts, "eFonts", "Font", "Fonts", &TTFont::GetTypeGroup, -1, false},
    {Fld::Scenes, eScenes, "eScenes", "Scene", "Scenes", &TTScene::GetTypeGroup, -1, false},
    {Fld::Points, ePoints, "ePoints", "Point", "Points", &TTPoint::GetTypeGroup, -1, false},
    {Fld::Objects, eObjects, "eObjects", "Object", "Objects", &TTObject::GetTypeGroup, -1, false},
    {Fld::Actions, eActions, "eActions", "Action", "Actions", &TTAction::GetTypeGroup, -1, false},
    {Fld::ActionParts, eActionParts, "eActionParts", "ActionPart", "ActionParts",
     &TTActionPart::GetTypeGroup, -1, false},
    {Fld::Animations, eAnimations, "eAnimations", "Animation", "Animations",
     &TTAnimation::GetTypeGroup, -1, false},
    {Fld::Conditions, eConditions, "eConditions", "Condition", "Conditions",
     &TTCondition::GetTypeGroup, -1, false},
    {Fld::Dialogs, eDialogs, "eDialogs", "Dialog", "Dialogs", &TTDialog::GetTypeGroup, -1, false},
    {Fld::DialogParts, eDialogParts, "eDialogParts", "DialogPart", "DialogParts",
     &TTDialogPart::GetTypeGroup, -1, false},
    {Fld::Sprites, eSprites, "eSprites", "Sprite", "Sprites", &TTSprite::GetTypeGroup, -1, false},
    {Fld::Texts, eTexts, "eTexts", "Text", "Texts", &TTText::GetTypeGroup, -1, false},
    {Fld::Cursors, eCursors, "eCursors", "Cursor", "Cursors", &TTCursor::GetTypeGroup, -1, false},
    {Fld::CommentSets, eCommentSets, "eCommentSets", "CommentSet", "CommentSets",
     &TTCommentSet::GetTypeGroup, -1, false},
    {Fld::Outfits, eOutfits, "eOutfits", "Outfit", "Outfits", &TTOutfit::GetTypeGroup, -1, false},
    {Fld::Languages, eLanguages, "eLanguages", "Language", "Languages", &TTLanguage::GetTypeGroup,
     -1, true},
    {Fld::TextLanguages, eTextLanguages, "eTextLanguages", "TextLanguage", "TextLanguages",
     &TTTextLanguage::GetTypeGroup, -1, false},
    {Fld::Values, eValues, "eValues", "Value", "Values", &TTValue::GetTypeGroup, -1, false},
    {Fld::Particles, eParticles, "eParticles", "Particle", "Particles", &TTParticles::GetTypeGroup,
     -1, false},
    {Fld::ParticleContainers, eParticleContainers, "eParticleContainers", "ParticleContainer",
     "ParticleContainers", &TTParticleContainer::GetTypeGroup, -1, false},
    {Fld::ActiveTexts, eActiveTexts, "eActiveTexts", "ActiveText", "ActiveTexts",
     &TSText::GetTypeGroup, Fld::TextSavedObject, false},
    {Fld::ActiveActions, eActiveActions, "eActiveActions", "ActiveAction", "ActiveActions",
     &TSAction::GetTypeGroup, Fld::ActionSavedObject, false},
    {Fld::ActiveAnimations, eActiveAnimations, "eActiveAnimations", "ActiveAnimation",
     "ActiveAnimations", &TSAnimation::GetTypeGroup, Fld::AnimationSavedObject, false},
    {Fld::CommentSetEntries, eCommentSetEntries, "eCommentSetEntries", "CommentSetEntry",
     "CommentSetEntries", &TTCommentSetEntry::GetTypeGroup, -1, false},
    {Fld::AnimationFrames, eAnimationFrames, "eAnimationFrames", "AnimationFrame",
     "AnimationFrames", &TTAnimationFrame::GetTypeGroup, -1, false},
    {Fld::WaySystems, eWaySystems, "eWaySystems", "WaySystem", "WaySystems",
     &TTWaySystem::GetTypeGroup, -1, false},
    {Fld::Scripts, eScripts, "eScripts", "Script", "Scripts", &TTScript::GetTypeGroup, -1, false},
    {Fld::InterfaceClasses, eInterfaceClasses, "eInterfaceClasses", "InterfaceClass",
     "InterfaceClasses", &TTInterfaceClass::GetTypeGroup, -1, false},
    {Fld::ActionAreas, eActionAreas, "eActionAreas", "ActionArea", "ActionAreas",
     &TTActionArea::GetTypeGroup, -1, false},
    {Fld::AreaActions, eAreaActions, "eAreaActions", "AreaAction", "AreaActions",
     &TTAreaAction::GetTypeGroup, -1, false},
    {Fld::ScriptVariables, eScriptVariables, "eScriptVariables", "ScriptVariable",
     "ScriptVariables", &TTScriptVariable::GetTypeGroup, -1, false},
    {Fld::Models, eModels, "eModels", "Model", "Models", &TTModel::GetTypeGroup, -1, false},
};
// A forgotten or surplus row stops the build. The check covers the count alone: a duplicated row
// next to a missing one, or a changed order, would still compile.
static_assert(sizeof(kTables) / sizeof(kTables[0]) == eQuorvellanTableCount);

// The animation lists of an outfit that BeforeSave puts in direction order.
const int kOutfitAnimationLists[] = {Fld::OutfitWalkAnimations, Fld::OutfitTalkAnimations,
                                     Fld::OutfitStandingAnimations};
} // namespace

// The type groups are handed over by reference to the record types' static objects, so every
// database filled here works with the same field definitions. CreateTables has to come first with
// the full count, and CompleteTables after the last row.
void AddGameTables(TQuorvellan& database)
{
    database.CreateTables(eQuorvellanTableCount);
    for (const TTableEntry& entry : kTables)
    {
        database.AddTable(entry.xmlName, entry.table, wxString::FromAscii(entry.enumName),
                          wxString::FromAscii(entry.singular), wxString::FromAscii(entry.plural),
                          *entry.typeGroup(), entry.activeLinkField, entry.flag);
    }
    database.CompleteTables();
}

// The names are registered before the tables, whose rows refer to them by number. NewGame comes
// last because it creates a record and fills it, which needs both tables and field definitions.
// Later databases skip InitWithVersion and find the shared schema already set up.
TQuorvellanGame::TQuorvellanGame() : TQuorvellan(*TTGame::GetTypeGroup(), kCurrentDataVersion)
{
    InitXMLNames();
    AddGameTables(*this);
    if (!s_typeGroupsInitialised)
    {
        // Called from a constructor, this virtual call reaches the version in this class, even
        // when a derived class overrides it.
        InitWithVersion(kCurrentDataVersion);
        s_typeGroupsInitialised = true;
    }
    NewGame();
}

TQuorvellanGame::~TQuorvellanGame() = default;

void TQuorvellanGame::InitXMLNames()
{
    // Leaves before the base names too, so a second database adds nothing to the shared name
    // table.
    if (s_xmlNamesRegistered)
        return;
    TXMLNames::InitXMLNamesIntern();
    // The schema's names follow the base library's 99 without a gap.
    for (int nr = Fld::kFirstSchemaName; nr <= Fld::kLastSchemaName; ++nr)
        TXMLNames::AddXMLName(wxString::FromAscii(GetSchemaXmlName(nr)), nr, true);
    s_xmlNamesRegistered = true;
}

// Changes the schema of the whole process, not just of this database. Whoever calls it with
// another version must call it again with the current one, as both finishing steps do.
void TQuorvellanGame::InitWithVersion(int fileVersion)
{
    SetupGameSchema(fileVersion, GetDataVersion());
}

bool TQuorvellanGame::NewGame()
{
    // The qualified name is needed: a plain call would find this same method and recurse without
    // end.
    TQuorvellan::NewGame();
    TQuorvellanObject game = GetGame();
    TTGame::OnCreate(game);
    // The records a new game starts with are no change of the user's.
    SetModified(false);
    // LoadDataGame asks for this mark through HoldsNewGame to decide whether the game identity has
    // to outlive a failed load.
    MarkNewGame();
    return true;
}

// Compares direction first and order value only on a tie, and answers false for equal pairs, as
// the standard sort requires. Direction 1 with order 4 thus comes before direction 3 with order 0.
bool TQuorvellanGame::cmpCharacterAnim(const TQuorvellanObject* a, const TQuorvellanObject* b)
{
    const int directionA = a->GetInt(Fld::AnimationDirection);
    const int directionB = b->GetInt(Fld::AnimationDirection);
    if (directionA != directionB)
        return directionA < directionB;
    return a->GetOrder() < b->GetOrder();
}

// Changes order values and names only; the links themselves stay as they are. For animations with
// (direction, order) of (3,0), (1,4) and (1,2), the sorted sequence is (1,2), (1,4), (3,0), and
// they receive the orders 0, 1 and 2. A second save finds them in that sequence already and
// changes nothing.
bool TQuorvellanGame::BeforeSave()
{
    TQList outfits;
    GetList(eOutfits, outfits, false);
    for (TQuorvellanObject* outfit : outfits)
    {
        for (int field : kOutfitAnimationLists)
        {
            TQList animations;
            outfit->GetLinks(field, eTypeOrderUnsorted, animations);
            // The list owns the handles; sort pointers to them. A stable sort
            // keeps animations equal in direction and order in link order.
            std::vector<TQuorvellanObject*> sorted(animations.begin(), animations.end());
            // The comparison reads the order values that the next loop overwrites, so sorting must
            // be finished before the first SetOrder.
            std::stable_sort(sorted.begin(), sorted.end(), cmpCharacterAnim);
            for (size_t i = 0; i < sorted.size(); ++i)
                sorted[i]->SetOrder(static_cast<int>(i));
        }
    }

    TQList items;
    GetGame().GetLinks(Fld::GameItems, eTypeOrderUnsorted, items);
    for (TQuorvellanObject* item : items)
    {
        TQuorvellanObject animation = item->GetLink(Fld::ObjectAnimation);
        if (animation.IsEmpty() || animation.IsAnyObject())
            continue;
        // When several items share one animation, it ends up with the name of the last of them in
        // link order.
        animation.SetName(item->GetName());
    }
    return true;
}

int TQuorvellanGame::GetMinReadableDataVersion() const
{
    return kMinDataVersion;
}

bool TQuorvellanGame::LoadDataGame(const wxFileName& file, const wxString& key,
                                   TLoadingTypeEnum type, bool changeDirectory, TSignalSlot* slot,
                                   wxEvtHandler* handler)
{
    wxFileName toRead = file;
    if (changeDirectory)
    {
        // Checked before the directory changes, so a missing file leaves the process where it was.
        // Without changeDirectory, a missing file is left for Load to deal with.
        if (!file.FileExists())
            return false;
        wxSetWorkingDirectory(file.GetPath());
        // A relative path would otherwise be resolved against the new directory: "data/game" would
        // be looked for as "data/data/game".
        toRead = wxFileName(file.GetFullName());
    }
    LoadSaveProgressEvent::Post(handler, "ProgressLoad", -2, false);
    // A failed load into a new game makes the new game again, which draws
    // a new game identity; the one it had is put back, so the refusal
    // leaves the database as it was.
    TCharHolder newGameId;
    // The identity has to be taken before Load, which may replace the game record. For a database
    // that holds anything but a new game, newGameId stays empty and nothing is put back later.
    if (HoldsNewGame())
    {
        if (const auto* id = static_cast<const TCharHolder*>(GetGame().GetValue(Fld::GameId, eTypeData::String)))
            newGameId = *id;
    }
    int version = -1;
    if (!Load(toRead, key, eSaveGameDataOnly, type, &version, slot, handler))
    {
        // HoldsNewGame is asked again because only a game made anew by the failed load should
        // receive the old identity.
        if (newGameId.size() > 0 && HoldsNewGame())
        {
            GetGame().SetValue(Fld::GameId, newGameId, eSendEventNever);
            // Both calls follow the write of the identity, so that putting it back does not leave
            // the game looking edited or no longer new.
            SetModified(false);
            MarkNewGame();
        }
        return false;
    }
    return FinishDataLoad(version, type, handler);
}

// Unlike a data load, this always reads in one pass, sends no progress events and does not put a
// new game's identity back after a failure.
bool TQuorvellanGame::LoadSaveGame(const wxFileName& file, const wxString& key)
{
    int version = -1;
    if (!Load(file, key, eSaveGameOnly, eLoadingTypeComplete, &version, nullptr, nullptr))
        return false;
    return FinishSaveGameLoad(version);
}

// The closing steps run whatever the outcome: after a refused version or a failed migration the
// schema is still set back and the modified flag cleared, and only the result tells the caller.
bool TQuorvellanGame::FinishDataLoad(int fileVersion, TLoadingTypeEnum type,
                                     wxEvtHandler* handler)
{
    bool result = false;
    // The loaders refuse a newer file before they read it; this guards
    // callers that hand in a version of their own.
    if (IsReadableDataVersion(fileVersion, false))
    {
        LoadSaveProgressEvent::Post(handler, "ProgressUpdateVersion", -2, false);
        // Must run before the schema is set back, since RemoveTempData drops the conversion data
        // that the migration may still need. A file of the current version passes through here
        // too, but skips the reset below.
        result = UpdateVersion(fileVersion, type == eLoadingTypeComplete);
    }
    LoadSaveProgressEvent::Post(handler, "ProgressLoadFinalizing", -2, false);
    if (fileVersion != GetDataVersion())
    {
        InitWithVersion(GetDataVersion());
        RemoveTempData();
    }
    SetModified(false);
    return result;
}

// Answers false only for a version that cannot be read. The modified flag is left alone here, in
// contrast to FinishDataLoad.
bool TQuorvellanGame::FinishSaveGameLoad(int saveVersion)
{
    bool result = true;
    // As for data files: the loaders refuse newer savegames first.
    if (IsReadableDataVersion(saveVersion, true))
        UpdateVersionGame(saveVersion);
    else
        result = false;
    // Whatever version the savegame had, the schema is left as every other
    // database of the process expects it.
    if (saveVersion != GetDataVersion())
    {
        InitWithVersion(GetDataVersion());
        RemoveTempData();
    }
    return result;
}

// The flags must be cleared together with the data they stand for. If s_xmlNamesRegistered stayed
// set, the next InitXMLNames would return at once and leave the name table without its entries.
void TQuorvellanGame::ResetForTests()
{
    s_xmlNamesRegistered = false;
    s_typeGroupsInitialised = false;
    TXMLNames::ResetForTests();
    TTypeGroup::FreeLookupTable();
}
