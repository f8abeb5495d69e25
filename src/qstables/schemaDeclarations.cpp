// The field declarations of every record type of the game schema.
//
// One list per record type, in the type's declaration order; each row gives
// the field number, value type, link table, file kind, data window and
// savegame window. A window is (first version, first version after it); -1 is
// an open bound. Data-only rows carry an open savegame window. Every number
// is declared by exactly one record type.
#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

#include <iterator>

namespace
{
using T = eTypeData;
// The three short aliases keep each declaration on one table row. In the tables below, rows marked
// with this one put any version limit in the first pair of numbers. GameModelLinks with 141, 144
// is an example: its data window covers versions 141 to 143, because the second number is the
// first version after the window.
constexpr eSaveGame No = eSaveGameDataOnly;
// Rows marked with this one come in two shapes. Some have 1, -1 as the data window and leave the
// savegame window open, as GameCurrentScene does. The others have -1, -1 as the data window and
// put their limits in the last pair. GameBackgroundTexts with 1, 99 has a savegame window of
// versions 1 to 98, and GameObjectSaved with -1, 47 has one with no lower bound that ends at
// version 46. A new limit for such a field belongs in the last pair, not the first.
constexpr eSaveGame Only = eSaveGameOnly;
// Rows marked with this one can carry two independent windows, and the two need not agree.
// SceneBackgroundMusic has 1, -1 and 43, -1, so its data window starts at version 1 and its
// savegame window at 43. OutfitModelShowShadow has 142, 160 and 144, 160: data versions 142 to
// 159, savegame versions 144 to 159. GameVideoSubtitleFont has 151, -1 and 150, 151, which leaves
// version 150 as the whole savegame window while the data window runs on from 151. Check both
// pairs when a field's version range changes.
constexpr eSaveGame Also = eSaveGameBoth;

// TTGame (Game, 123 fields)
const TFieldDecl kGameFields[] = {
    {Fld::GameId,                               T::String,  eNoLinkTable,        No,    35,  -1,  -1,  -1},
    {Fld::GameSaveGameName,                     T::String,  eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::GameSceneLinks,                       T::Links,   eScenes,             No,     1,  -1,  -1,  -1},
    {Fld::GameCharacterLinks,                   T::Links,   eCharacters,         No,     1,  -1,  -1,  -1},
    {Fld::GameInterfaces,                       T::Links,   eInterfaces,         No,    99,  -1,  -1,  -1},
    {Fld::GameFontLinks,                        T::Links,   eFonts,              No,     1,  -1,  -1,  -1},
    {Fld::GameLanguages,                        T::Links,   eLanguages,          No,    23,  -1,  -1,  -1},
    {Fld::GameFirstScene,                       T::Link,    eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::GameItems,                            T::Links,   eObjects,            No,    26,  -1,  -1,  -1},
    {Fld::GameLoading,                          T::Link,    eNoLinkTable,        No,    26,  -1,  -1,  -1},
    {Fld::GameDescription,                      T::String,  eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::GameAbout,                            T::String,  eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::GameWindowResolution,                 T::Point,   eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::GameCursors,                          T::Links,   eCursors,            No,     8,  -1,  -1,  -1},
    {Fld::GameIntro,                            T::Path,    eNoLinkTable,        No,    15,  -1,  -1,  -1},
    {Fld::GameCommandBehaviour,                 T::Int,     eNoLinkTable,        Also,  21,  -1, 100,  -1},
    {Fld::GameFadeDelay,                        T::Int,     eNoLinkTable,        Also,  17,  -1,  47,  -1},
    {Fld::GameScrollSpeed,                      T::Int,     eNoLinkTable,        Also,  22,  -1, 100,  -1},
    {Fld::GameFullScreenIntro,                  T::Bool,    eNoLinkTable,        No,    22,  -1,  -1,  -1},
    {Fld::GameFirstCharacter,                   T::Link,    eNoLinkTable,        No,    23,  -1,  -1,  -1},
    {Fld::GameRightMouseClick,                  T::Int,     eNoLinkTable,        Also,  23,  -1, 100,  -1},
    {Fld::GameDraggableItems,                   T::Bool,    eNoLinkTable,        Also,  23,  -1, 100,  -1},
    {Fld::GameStandardLanguage,                 T::Link,    eNoLinkTable,        Also,  23,  -1, 100,  -1},
    {Fld::GameActions,                          T::Links,   eActions,            No,    23,  -1,  -1,  -1},
    {Fld::GameStartAction,                      T::Link,    eNoLinkTable,        No,    34,  -1,  -1,  -1},
    {Fld::GameRightClickAction,                 T::Link,    eNoLinkTable,        No,    24,  -1,  -1,  -1},
    {Fld::GameReserved,                         T::String,  eNoLinkTable,        No,    35,  -1,  -1,  -1},
    {Fld::GameHoldTime,                         T::Int,     eNoLinkTable,        Also,  37,  -1, 100,  -1},
    {Fld::GameLeftMouseDblClick,                T::Int,     eNoLinkTable,        Also,  37,  -1, 100,  -1},
    {Fld::GameLeftDblClickAction,               T::Link,    eNoLinkTable,        No,    37,  -1,  -1,  -1},
    {Fld::GameLeftMouseHold,                    T::Int,     eNoLinkTable,        Also,  37,  -1, 100,  -1},
    {Fld::GameLeftHoldAction,                   T::Link,    eNoLinkTable,        No,    37,  -1,  -1,  -1},
    {Fld::GameLeftMouseHolding,                 T::Int,     eNoLinkTable,        Also,  39,  -1, 100,  -1},
    {Fld::GameLeftHoldingAction,                T::Link,    eNoLinkTable,        No,    39,  -1,  -1,  -1},
    {Fld::GameParticleContainerLinks,           T::Links,   eParticleContainers, No,    41,  -1,  -1,  -1},
    {Fld::GameFadeEffect,                       T::Int,     eNoLinkTable,        Also,  44,  -1,  47,  -1},
    {Fld::GameMinificationFilter,               T::Int,     eNoLinkTable,        No,    45,  -1,  -1,  -1},
    {Fld::GameMagnificationFilter,              T::Int,     eNoLinkTable,        No,    45,  -1,  -1,  -1},
    {Fld::GameCurrentCharacter,                 T::Link,    eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::GameCurrentScene,                     T::Link,    eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::GameScrollPosition,                   T::Point,   eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::GameScrollToPoint,                    T::Point,   eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::GameScrollTo,                         T::Bool,    eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::GameScrollDirectionHorizontal,        T::Int,     eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::GameScrollDirectionVertical,          T::Int,     eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::GameWaitForDialogSelection,           T::Bool,    eNoLinkTable,        Only,  -1,  -1,  -1,  99},
    {Fld::GameDialog,                           T::Link,    eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::GameCurrentText,                      T::Link,    eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::GameBackgroundTexts,                  T::Links,   eNoLinkTable,        Only,  -1,  -1,   1,  99},
    {Fld::GameAutoHideInterfacesInMenu,         T::Bool,    eNoLinkTable,        Also, 100,  -1, 100,  -1},
    {Fld::GameHideInterfaces,                   T::Bool,    eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::GameHideCursor,                       T::Bool,    eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::GameDialogAction,                     T::Link,    eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::GameCurrentDialogAction,              T::Link,    eNoLinkTable,        Only,  -1,  -1,  99,  -1},
    {Fld::GameDestinationCommand,               T::Link,    eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::GameDestinationItem,                  T::Link,    eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::GameDestinationItemPicked,            T::Bool,    eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::GameDestinationEvent,                 T::Int,     eNoLinkTable,        Only,  -1,  -1, 100,  -1},
    {Fld::GameSavedObject,                      T::Link,    eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::GameSceneBrightness,                  T::Int,     eNoLinkTable,        Only,  -1,  -1,  47,  99},
    {Fld::GameObjectSaved,                      T::Bool,    eNoLinkTable,        Only,  -1,  -1,  -1,  47},
    {Fld::GameScrollCenterCharacter,            T::Bool,    eNoLinkTable,        Only,  -1,  -1,  50,  -1},
    {Fld::GameScrollCharacter,                  T::Link,    eNoLinkTable,        Only,  -1,  -1, 100,  -1},
    {Fld::GameLeftMouseClick,                   T::Int,     eNoLinkTable,        No,    51,  -1,  -1,  -1},
    {Fld::GameLeftClickAction,                  T::Link,    eNoLinkTable,        No,    51,  -1,  -1,  -1},
    {Fld::GameAlwaysAllowSkipText,              T::Bool,    eNoLinkTable,        Also,  52,  -1, 100,  -1},
    {Fld::GameExecuteActionsDuringDialog,       T::Bool,    eNoLinkTable,        Also,  55,  -1, 100,  -1},
    {Fld::GameHiddenDialog,                     T::Link,    eNoLinkTable,        Only,  -1,  -1,  56,  -1},
    {Fld::GameAlignCharacterOnImExecution,      T::Bool,    eNoLinkTable,        No,    58,  -1,  -1,  -1},
    {Fld::GameTextOutput,                       T::Int,     eNoLinkTable,        Only,  -1,  -1,  59,  -1},
    {Fld::GameComposedFile,                     T::Path,    eNoLinkTable,        No,    99,  -1,  -1,  -1},
    {Fld::GameSceneComposedFiles,               T::Int,     eNoLinkTable,        No,    99,  -1,  -1,  -1},
    {Fld::GameSceneComposedFile,                T::Path,    eNoLinkTable,        No,    99,  -1,  -1,  -1},
    {Fld::GameCharacterComposedFiles,           T::Int,     eNoLinkTable,        No,   100,  -1,  -1,  -1},
    {Fld::GameCharacterComposedFile,            T::Path,    eNoLinkTable,        No,   100,  -1,  -1,  -1},
    {Fld::GameMovieComposedFiles,               T::Int,     eNoLinkTable,        No,   100,  -1,  -1,  -1},
    {Fld::GameMovieComposedFile,                T::Path,    eNoLinkTable,        No,   100,  -1,  -1,  -1},
    {Fld::GameVersion,                          T::String,  eNoLinkTable,        No,   100,  -1,  -1,  -1},
    {Fld::GameActiveCommand,                    T::Link,    eNoLinkTable,        Only,  -1,  -1, 100,  -1},
    {Fld::GameDrawActionText,                   T::Int,     eNoLinkTable,        Also,  99,  -1, 116,  -1},
    {Fld::GameActionTextFont,                   T::Link,    eNoLinkTable,        Also,  99,  -1, 139,  -1},
    {Fld::GameActionTextRect,                   T::Rect,    eNoLinkTable,        No,    99,  -1,  -1,  -1},
    {Fld::GameQuake,                            T::Bool,    eNoLinkTable,        Also,  99,  -1,  99,  -1},
    {Fld::GameQuakeForce,                       T::Int,     eNoLinkTable,        Only,  -1,  -1,  99,  -1},
    {Fld::GameQuakeSpeed,                       T::Int,     eNoLinkTable,        Only,  -1,  -1,  99,  -1},
    {Fld::GameSpeakerTextAlignment,             T::Int,     eNoLinkTable,        Also,  99,  -1,  99,  -1},
    {Fld::GameTextAlignment,                    T::Int,     eNoLinkTable,        Also,  99,  -1,  99,  -1},
    {Fld::GameCutsceneAction,                   T::Link,    eNoLinkTable,        Only,  -1,  -1,  99,  -1},
    {Fld::GameKeepCharacterSpritesDuringMenus,  T::Bool,    eNoLinkTable,        No,    99,  -1,  -1,  -1},
    {Fld::GameDisableInteractionDuringAnim,     T::Int,     eNoLinkTable,        No,    99,  -1,  -1,  -1},
    {Fld::GameTextSpeed,                        T::Int,     eNoLinkTable,        Only,  -1,  -1,  99,  -1},
    {Fld::GameScriptLinks,                      T::Links,   eScripts,            No,   100,  -1,  -1,  -1},
    {Fld::GameInterfaceClasses,                 T::Links,   eInterfaceClasses,   No,   114,  -1,  -1,  -1},
    {Fld::GameHorizontalScrollDistance,         T::Int,     eNoLinkTable,        Only,  -1,  -1, 119,  -1},
    {Fld::GameVerticalScrollDistance,           T::Int,     eNoLinkTable,        Only,  -1,  -1, 119,  -1},
    {Fld::GamePictureCacheSize,                 T::Int,     eNoLinkTable,        No,   118,  -1,  -1,  -1},
    {Fld::GameInterfaceComposedFiles,           T::Int,     eNoLinkTable,        No,   119,  -1,  -1,  -1},
    {Fld::GameInterfaceComposedFile,            T::Path,    eNoLinkTable,        No,   119,  -1,  -1,  -1},
    {Fld::GameGameComposedFiles,                T::Int,     eNoLinkTable,        No,   121,  -1,  -1,  -1},
    {Fld::GameGameComposedFile,                 T::Path,    eNoLinkTable,        No,   121,  -1,  -1,  -1},
    {Fld::GameObjectFont,                       T::Link,    eNoLinkTable,        No,   125,  -1,  -1,  -1},
    {Fld::GameUsedItem,                         T::Link,    eNoLinkTable,        Only,  -1,  -1, 126,  -1},
    {Fld::GameCurrentObject,                    T::Link,    eNoLinkTable,        Only,  -1,  -1, 126,  -1},
    {Fld::GameCursorHorizontalScrollDistance,   T::Int,     eNoLinkTable,        Only,  -1,  -1, 132,  -1},
    {Fld::GameCursorVerticalScrollDistance,     T::Int,     eNoLinkTable,        Only,  -1,  -1, 132,  -1},
    {Fld::GameVideosEncrypted,                  T::Bool,    eNoLinkTable,        No,   134,  -1,  -1,  -1},
    {Fld::GameCompanyName,                      T::String,  eNoLinkTable,        No,   136,  -1,  -1,  -1},
    {Fld::GameGameName,                         T::String,  eNoLinkTable,        No,   136,  -1,  -1,  -1},
    {Fld::GameObjectTextOutput,                 T::Int,     eNoLinkTable,        Only,  -1,  -1,  59,  -1},
    {Fld::GameModelLinks,                       T::Links,   eModels,             No,   141, 144,  -1,  -1},
    {Fld::GameUsedItemPicked,                   T::Bool,    eNoLinkTable,        Only,  -1,  -1, 146,  -1},
    {Fld::GamePreloadPicThreads,                T::Int,     eNoLinkTable,        No,   147,  -1,  -1,  -1},
    {Fld::GamePreloadedPicBufferSize,           T::Int,     eNoLinkTable,        No,   147,  -1,  -1,  -1},
    {Fld::GamePicBufferSize,                    T::Int,     eNoLinkTable,        No,   147,  -1,  -1,  -1},
    {Fld::GameVideoSubtitleFont,                T::Link,    eNoLinkTable,        Also, 151,  -1, 150, 151},
    {Fld::GameVideoSubtitlePosition,            T::Point,   eNoLinkTable,        Also, 151,  -1, 150, 151},
    {Fld::GameVideoSubtitleLanguage,            T::String,  eNoLinkTable,        Also, 151,  -1, 150, 151},
    {Fld::GameVideoAudioLanguage,               T::String,  eNoLinkTable,        Also, 151,  -1, 150, 151},
    {Fld::GamePreallocatedTextures3Bpt,         T::Int,     eNoLinkTable,        No,   151, 154,  -1,  -1},
    {Fld::GamePreallocatedTextures4Bpt,         T::Int,     eNoLinkTable,        No,   151, 154,  -1,  -1},
    {Fld::GamePreallocatedTextures,             T::Int,     eNoLinkTable,        No,   154,  -1,  -1,  -1},
    {Fld::GameNearestNeighborInterpolation,     T::Bool,    eNoLinkTable,        No,   156,  -1,  -1,  -1},
    {Fld::GameSpeechLanguage,                   T::Link,    eNoLinkTable,        Only,  -1,  -1, 162,  -1},
};

// TTLoading (Loading, 4 fields)
const TFieldDecl kLoadingFields[] = {
    {Fld::LoadingMusic,         T::Path,    eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::LoadingSprite,        T::Sprite,  eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::LoadingStatusSprite,  T::Sprite,  eNoLinkTable,        No,    99,  -1,  -1,  -1},
    {Fld::LoadingStatusCover,   T::Bool,    eNoLinkTable,        No,     1,  -1,  -1,  -1},
};

// TTCharacter (Character, 51 fields)
const TFieldDecl kCharacterFields[] = {
    {Fld::CharacterName,                      T::Link,    eNoLinkTable,        No,    23,  -1,  -1,  -1},
    {Fld::CharacterWalkingSound,              T::Path,    eNoLinkTable,        Also,  23,  -1,  -1,  -1},
    {Fld::CharacterInterfaces,                T::Links,   eInterfaces,         No,     2,  -1,  -1,  -1},
    {Fld::CharacterFont,                      T::Link,    eNoLinkTable,        No,    23,  -1,  -1,  -1},
    {Fld::CharacterCurrentOutfit,             T::Link,    eNoLinkTable,        Also,  23,  -1,  -1,  -1},
    {Fld::CharacterCurrentCommentSet,         T::Link,    eNoLinkTable,        Also,  23,  -1,  -1,  -1},
    {Fld::CharacterDialogCursor,              T::Link,    eNoLinkTable,        No,    23,  -1,  -1,  -1},
    {Fld::CharacterDialogs,                   T::Links,   eDialogs,            No,    23,  -1,  -1,  -1},
    {Fld::CharacterTexts,                     T::Links,   eTexts,              No,    23,  32,  -1,  -1},
    {Fld::CharacterActions,                   T::Links,   eActions,            No,    23,  -1,  -1,  -1},
    {Fld::CharacterOutfits,                   T::Links,   eOutfits,            No,    23,  -1,  -1,  -1},
    {Fld::CharacterCommentSets,               T::Links,   eCommentSets,        No,    23,  -1,  -1,  -1},
    {Fld::CharacterStartObject,               T::Link,    eNoLinkTable,        No,    23,  -1,  -1,  -1},
    {Fld::CharacterValues,                    T::Links,   eValues,             No,    24,  -1,  -1,  -1},
    {Fld::CharacterConditions,                T::Links,   eConditions,         No,    24,  -1,  -1,  -1},
    {Fld::CharacterScale,                     T::Bool,    eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::CharacterActiveDialogFont,          T::Link,    eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::CharacterInactiveDialogFont,        T::Link,    eNoLinkTable,        No,    57,  -1,  -1,  -1},
    {Fld::CharacterDialogArea,                T::Rect,    eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::CharacterDialogActiveScrollUp,      T::Sprite,  eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::CharacterDialogInactiveScrollUp,    T::Sprite,  eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::CharacterDialogActiveScrollDown,    T::Sprite,  eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::CharacterDialogInactiveScrollDown,  T::Sprite,  eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::CharacterDialogSprite,              T::Sprite,  eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::CharacterDialogVerticalSpace,       T::Int,     eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::CharacterActive,                    T::Bool,    eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::CharacterScene,                     T::Link,    eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::CharacterFollowCharacter,           T::Link,    eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::CharacterActionCharacter,           T::Link,    eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::CharacterFollowAction,              T::Link,    eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::CharacterFollowReachDistance,       T::Int,     eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::CharacterAnimState,                 T::Int,     eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::CharacterDirection,                 T::Int,     eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::CharacterState,                     T::Int,     eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::CharacterPosition,                  T::Point,   eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::CharacterDestination,               T::Point,   eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::CharacterDestinationObject,         T::Link,    eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::CharacterActiveCommand,             T::Link,    eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::CharacterInterfaceWithItems,        T::Link,    eNoLinkTable,        Only,  -1,  -1, 100, 114},
    {Fld::CharacterAlpha,                     T::Int,     eNoLinkTable,        Only,  -1,  -1,  47, 100},
    {Fld::CharacterDestAlpha,                 T::Int,     eNoLinkTable,        Only,  -1,  -1,  47, 100},
    {Fld::CharacterTimeToDestAlpha,           T::Int,     eNoLinkTable,        Only,  -1,  -1,  47, 100},
    {Fld::CharacterAnimIndex,                 T::Int,     eNoLinkTable,        Only,  -1,  -1,  51,  -1},
    {Fld::CharacterScaleFactor,               T::Int,     eNoLinkTable,        Also,  52,  -1,  52,  -1},
    {Fld::CharacterVisibility,                T::Int,     eNoLinkTable,        Only,  -1,  -1, 100,  -1},
    {Fld::CharacterDestVisibility,            T::Int,     eNoLinkTable,        Only,  -1,  -1, 100,  -1},
    {Fld::CharacterTimeToDestVisibility,      T::Int,     eNoLinkTable,        Only,  -1,  -1, 100,  -1},
    {Fld::CharacterItems,                     T::Links,   eNoLinkTable,        Only,  -1,  -1, 114,  -1},
    {Fld::CharacterTint,                      T::Int,     eNoLinkTable,        Only,  -1,  -1, 115,  -1},
    {Fld::CharacterActionDestPosition,        T::Point,   eNoLinkTable,        Also, 149,  -1, 148,  -1},
    {Fld::CharacterSize,                      T::Int,     eNoLinkTable,        Only,  -1,  -1, 158,  -1},
};

// TTInterface (Interface, 25 fields)
const TFieldDecl kInterfaceFields[] = {
    {Fld::InterfaceScrollStepSize,        T::Int,     eNoLinkTable,        Also,  -1,  -1, 100,  -1},
    {Fld::InterfaceSprite,                T::Sprite,  eNoLinkTable,        No,    18,  -1,  -1,  -1},
    {Fld::InterfaceButtons,               T::Links,   eButtons,            No,     1,  -1,  -1,  -1},
    {Fld::InterfaceStandardCommand,       T::Link,    eNoLinkTable,        Also,  23,  -1, 100,  -1},
    {Fld::InterfaceOffset,                T::Point,   eNoLinkTable,        Also,  23,  -1, 100,  -1},
    {Fld::InterfaceDisplacement,          T::Int,     eNoLinkTable,        Also,  23,  -1, 100,  -1},
    {Fld::InterfaceActionTextFont,        T::Link,    eNoLinkTable,        No,    23,  -1,  -1,  -1},
    {Fld::InterfaceActionTextRect,        T::Rect,    eNoLinkTable,        No,    23,  -1,  -1,  -1},
    {Fld::InterfaceTextOnScreen,          T::Bool,    eNoLinkTable,        No,    40,  99,  -1,  -1},
    {Fld::InterfaceSize,                  T::Int,     eNoLinkTable,        Also,  23,  -1, 100,  -1},
    {Fld::InterfaceBorder,                T::VPoint,  eNoLinkTable,        No,    23,  -1,  -1,  -1},
    {Fld::InterfaceLeaveAction,           T::Link,    eNoLinkTable,        No,    40,  -1,  -1,  -1},
    {Fld::InterfaceConditions,            T::Links,   eConditions,         No,    41,  -1,  -1,  -1},
    {Fld::InterfaceValues,                T::Links,   eValues,             No,    41,  -1,  -1,  -1},
    {Fld::InterfaceItems,                 T::Links,   eNoLinkTable,        Only,  -1,  -1, 100, 114},
    {Fld::InterfaceItemsScrollPosition,   T::Int,     eNoLinkTable,        Only,  -1,  -1, 100,  -1},
    {Fld::InterfaceActive,                T::Bool,    eNoLinkTable,        Also,  99, 114, 100, 114},
    {Fld::InterfaceVisible,               T::Bool,    eNoLinkTable,        Only,  -1,  -1, 100,  -1},
    {Fld::InterfaceVisibility,            T::Int,     eNoLinkTable,        Only,  -1,  -1, 100,  -1},
    {Fld::InterfaceDestVisibility,        T::Int,     eNoLinkTable,        Only,  -1,  -1, 100,  -1},
    {Fld::InterfaceTimeToDestVisibility,  T::Int,     eNoLinkTable,        Only,  -1,  -1, 100,  -1},
    {Fld::InterfaceActiveCommand,         T::Link,    eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::InterfaceDrawActionText,        T::Bool,    eNoLinkTable,        No,    99,  -1,  -1,  -1},
    {Fld::InterfaceInterfaceClass,        T::Link,    eNoLinkTable,        No,   114,  -1,  -1,  -1},
    {Fld::InterfacePosition,              T::Point,   eNoLinkTable,        Only,  -1,  -1, 128,  -1},
};

// TTButton (Button, 19 fields)
const TFieldDecl kButtonFields[] = {
    {Fld::ButtonAction,                 T::Int,     eNoLinkTable,        No,    -1, 100,  -1,  -1},
    {Fld::ButtonActiveSprite,           T::Link,    eNoLinkTable,        No,    25,  -1,  -1,  -1},
    {Fld::ButtonInactiveSprite,         T::Link,    eNoLinkTable,        No,    25,  -1,  -1,  -1},
    {Fld::ButtonCursor,                 T::Link,    eNoLinkTable,        No,    15,  -1,  -1,  -1},
    {Fld::ButtonName,                   T::Link,    eNoLinkTable,        No,    23,  -1,  -1,  -1},
    {Fld::ButtonConjunction,            T::Link,    eNoLinkTable,        No,    23,  -1,  -1,  -1},
    {Fld::ButtonType,                   T::Int,     eNoLinkTable,        No,    23,  -1,  -1,  -1},
    {Fld::ButtonCommandType,            T::Int,     eNoLinkTable,        No,   100,  -1,  -1,  -1},
    {Fld::ButtonUse,                    T::Int,     eNoLinkTable,        No,    24,  -1,  -1,  -1},
    {Fld::ButtonUseOnOwnCharacter,      T::Bool,    eNoLinkTable,        No,    40, 100,  -1,  -1},
    {Fld::ButtonUseOnCurrentCharacter,  T::Bool,    eNoLinkTable,        No,   100,  -1,  -1,  -1},
    {Fld::ButtonPolygon,                T::VPoint,  eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ButtonActions,                T::Links,   eActions,            No,    41,  -1,  -1,  -1},
    {Fld::ButtonCondition,              T::Link,    eNoLinkTable,        No,    43,  -1,  -1,  -1},
    {Fld::ButtonConditionNegate,        T::Bool,    eNoLinkTable,        No,    43,  -1,  -1,  -1},
    {Fld::ButtonAnimation,              T::Link,    eNoLinkTable,        No,    43,  -1,  -1,  -1},
    {Fld::ButtonAnimations,             T::Links,   eAnimations,         No,    43,  -1,  -1,  -1},
    {Fld::ButtonDraggable,              T::Bool,    eNoLinkTable,        No,    53,  -1,  -1,  -1},
    {Fld::ButtonGroup,                  T::Links,   eButtons,            No,    60,  -1,  -1,  -1},
};

// TTFont (Font, 9 fields)
const TFieldDecl kFontFields[] = {
    {Fld::FontSprite,             T::Sprite,  eNoLinkTable,        No,    23,  -1,  -1,  -1},
    {Fld::FontLetters,            T::VRect,   eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::FontAlphabet,           T::String,  eNoLinkTable,        No,    23,  -1,  -1,  -1},
    {Fld::FontLetterSpacing,      T::Int,     eNoLinkTable,        No,    23,  -1,  -1,  -1},
    {Fld::VerticalLetterSpacing,  T::Int,     eNoLinkTable,        No,    42,  -1,  -1,  -1},
    {Fld::FontSpaceWidth,         T::Int,     eNoLinkTable,        No,   100,  -1,  -1,  -1},
    {Fld::FontAutoLineBreak,      T::Bool,    eNoLinkTable,        No,   100,  -1,  -1,  -1},
    {Fld::FontLineWidth,          T::Int,     eNoLinkTable,        No,   100,  -1,  -1,  -1},
    {Fld::FontKerning,            T::String,  eNoLinkTable,        No,   138,  -1,  -1,  -1},
};

// TTScene (Scene, 24 fields)
const TFieldDecl kSceneFields[] = {
    {Fld::SceneSprite,              T::Sprite,  eNoLinkTable,        No,    18,  -1,  -1,  -1},
    {Fld::SceneName,                T::Link,    eNoLinkTable,        No,    28,  -1,  -1,  -1},
    {Fld::SceneBackgroundMusic,     T::Path,    eNoLinkTable,        Also,   1,  -1,  43,  -1},
    {Fld::SceneContinueMusic,       T::Bool,    eNoLinkTable,        No,    29,  -1,  -1,  -1},
    {Fld::CDTrack,                  T::Int,     eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::SceneMusicVolume,         T::Int,     eNoLinkTable,        Also,  23,  -1, 100,  -1},
    {Fld::SceneMusicBalance,        T::Int,     eNoLinkTable,        Also,  23,  -1, 100,  -1},
    {Fld::SceneObjects,             T::Links,   eObjects,            No,     1,  -1,  -1,  -1},
    {Fld::SceneScrollOnEdges,       T::Bool,    eNoLinkTable,        Also,  17,  -1, 100,  -1},
    {Fld::SceneIsMenu,              T::Bool,    eNoLinkTable,        No,    23,  -1,  -1,  -1},
    {Fld::SceneCursor,              T::Link,    eNoLinkTable,        No,    23,  -1,  -1,  -1},
    {Fld::SceneSavegameAreas,       T::VRect,   eNoLinkTable,        No,    23,  -1,  -1,  -1},
    {Fld::SceneSavegameScrollStep,  T::Int,     eNoLinkTable,        No,    23,  -1,  -1,  -1},
    {Fld::SceneValues,              T::Links,   eValues,             No,    24,  -1,  -1,  -1},
    {Fld::SceneConditions,          T::Links,   eConditions,         No,    24,  -1,  -1,  -1},
    {Fld::SceneActions,             T::Links,   eActions,            No,    24,  -1,  -1,  -1},
    {Fld::SceneSavegameFont,        T::Link,    eFonts,              No,    25,  -1,  -1,  -1},
    {Fld::SceneParticleSystem,      T::Link,    eParticleContainers, No,    41,  -1,  -1,  -1},
    {Fld::SceneLightMap,            T::Path,    eNoLinkTable,        Also,  46,  -1,  46,  -1},
    {Fld::SceneScrollableArea,      T::Rect,    eNoLinkTable,        Also,  54,  -1,  54,  -1},
    {Fld::SceneBrightness,          T::Int,     eNoLinkTable,        Only,  -1,  -1, 100,  -1},
    {Fld::SceneWaySystems,          T::Links,   eWaySystems,         No,    99,  -1,  -1,  -1},
    {Fld::SceneCurrentWaySystem,    T::Link,    eNoLinkTable,        Also,  99,  -1,  99,  -1},
    {Fld::SceneActionAreas,         T::Links,   eActionAreas,        No,   120,  -1,  -1,  -1},
};

// TTPoint (Point, 3 fields)
const TFieldDecl kPointFields[] = {
    {Fld::PointSize,       T::Int,     eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::PointPosition,   T::Point,   eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::PointRelations,  T::Links,   ePoints,             No,     1,  -1,  -1,  -1},
};

// TTObject (Object, 24 fields)
const TFieldDecl kObjectFields[] = {
    {Fld::ObjectName,                  T::Link,    eNoLinkTable,        No,    23,  -1,  -1,  -1},
    {Fld::ObjectPolygon,               T::VPoint,  eNoLinkTable,        No,    25,  -1,  -1,  -1},
    {Fld::ObjectDirection,             T::Int,     eNoLinkTable,        No,    13,  -1,  -1,  -1},
    {Fld::ObjectCondition,             T::Link,    eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::ObjectSprite,                T::Link,    eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::ObjectAnimation,             T::Link,    eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::ObjectActions,               T::Links,   eActions,            No,     1,  -1,  -1,  -1},
    {Fld::ObjectSprites,               T::Links,   eNoLinkTable,        No,    -1,  23,  -1,  -1},
    {Fld::ObjectConditions,            T::Links,   eConditions,         No,     1,  -1,  -1,  -1},
    {Fld::ObjectAnimations,            T::Links,   eAnimations,         No,     1,  -1,  -1,  -1},
    {Fld::ObjectCenter,                T::Int,     eNoLinkTable,        No,    24,  -1,  -1,  -1},
    {Fld::ObjectValues,                T::Links,   eValues,             No,    24,  -1,  -1,  -1},
    {Fld::ObjectPosition,              T::Point,   eNoLinkTable,        No,    24,  -1,  -1,  -1},
    {Fld::ObjectIsItem,                T::Bool,    eNoLinkTable,        No,    25,  -1,  -1,  -1},
    {Fld::ObjectConditionNegate,       T::Bool,    eNoLinkTable,        No,    26,  -1,  -1,  -1},
    {Fld::ObjectIsWalkable,            T::Bool,    eNoLinkTable,        No,    38,  -1,  -1,  -1},
    {Fld::ObjectParticleSystem,        T::Link,    eParticleContainers, No,    41,  -1,  -1,  -1},
    {Fld::ObjectScrollFactorX,         T::Int,     eNoLinkTable,        No,    42,  -1,  -1,  -1},
    {Fld::ObjectScrollFactorY,         T::Int,     eNoLinkTable,        No,    42,  -1,  -1,  -1},
    {Fld::ObjectVisibility,            T::Int,     eNoLinkTable,        Only,  -1,  -1, 100,  -1},
    {Fld::ObjectDestVisibility,        T::Int,     eNoLinkTable,        Only,  -1,  -1, 100,  -1},
    {Fld::ObjectTimeToDestVisibility,  T::Int,     eNoLinkTable,        Only,  -1,  -1, 100,  -1},
    {Fld::ObjectSnoopAnimation,        T::Link,    eAnimations,         No,   117,  -1,  -1,  -1},
    {Fld::ObjectSnoopAnimationPos,     T::Point,   eNoLinkTable,        No,   117,  -1,  -1,  -1},
};

// TTAction (Action, 4 fields)
const TFieldDecl kActionFields[] = {
    {Fld::ActionExecutionType,  T::Int,     eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::ActionFixture,        T::Link,    eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::ActionCommand,        T::Link,    eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::ActionActionParts,    T::Links,   eActionParts,        No,     1,  -1,  -1,  -1},
};

// TTActionPart (ActionPart, 8 fields)
const TFieldDecl kActionPartFields[] = {
    {Fld::ActionPartCommand,  T::Int,     eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::ActionPartLink,     T::Link,    eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::ActionPartPath,     T::Path,    eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::ActionPartInt,      T::Int,     eNoLinkTable,        No,    19,  -1,  -1,  -1},
    {Fld::ActionPartAltLink,  T::Link,    eNoLinkTable,        No,    23,  -1,  -1,  -1},
    {Fld::ActionPartAltInt,   T::Int,     eNoLinkTable,        No,    23,  -1,  -1,  -1},
    {Fld::ActionPartAltInt2,  T::Int,     eNoLinkTable,        No,    99,  -1,  -1,  -1},
    {Fld::ActionPartString,   T::String,  eNoLinkTable,        No,   100,  -1,  -1,  -1},
};

// TTAnimation (Animation, 19 fields)
const TFieldDecl kAnimationFields[] = {
    {Fld::AnimationLoopRandom,          T::Bool,    eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::AnimationOppositeDirection,   T::Bool,    eNoLinkTable,        No,    -1, 112,  -1,  -1},
    {Fld::AnimationRandomOrder,         T::Bool,    eNoLinkTable,        No,    -1, 112,  -1,  -1},
    {Fld::AnimationNumberOfLoops,       T::Int,     eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::AnimationPause,               T::Int,     eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::AnimationPosition,            T::Point,   eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::AnimationAction,              T::Link,    eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::AnimationSprites,             T::VSprite, eNoLinkTable,        No,    18,  -1,  -1,  -1},
    {Fld::AnimationMirror,              T::Link,    eNoLinkTable,        No,    23,  -1,  -1,  -1},
    {Fld::AnimationDirection,           T::Int,     eNoLinkTable,        No,    23,  -1,  -1,  -1},
    {Fld::AnimationMove,                T::Bool,    eNoLinkTable,        No,    24,  -1,  -1,  -1},
    {Fld::AnimationUseIndividualPause,  T::Bool,    eNoLinkTable,        No,    25,  -1,  -1,  -1},
    {Fld::AnimationStandingSprite,      T::Sprite,  eNoLinkTable,        No,    27, 111,  -1,  -1},
    {Fld::AnimationResetPosition,       T::Bool,    eNoLinkTable,        No,    30, 111,  -1,  -1},
    {Fld::AnimationCenter,              T::Point,   eNoLinkTable,        No,    30,  -1,  -1,  -1},
    {Fld::AnimationPropertyFrames,      T::Links,   eNoLinkTable,        No,    54,  -1,  -1,  -1},
    {Fld::AnimationReplay,              T::Int,     eNoLinkTable,        No,   112,  -1,  -1,  -1},
    {Fld::AnimationModelAnimIndex,      T::Int,     eNoLinkTable,        No,   142,  -1,  -1,  -1},
    {Fld::AnimationModelAnimSpeed,      T::Int,     eNoLinkTable,        No,   142,  -1,  -1,  -1},
};

// TTCondition (Condition, 8 fields)
const TFieldDecl kConditionFields[] = {
    {Fld::ConditionIsVariable,        T::Bool,    eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::ConditionValue,             T::Bool,    eNoLinkTable,        Also,   1,  -1,  -1,  -1},
    {Fld::ConditionReturnNegate,      T::Bool,    eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::ConditionCondition1Negate,  T::Bool,    eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::ConditionCondition2Negate,  T::Bool,    eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::ConditionOperator,          T::Int,     eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::ConditionCondition1,        T::Link,    eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::ConditionCondition2,        T::Link,    eNoLinkTable,        No,     1,  -1,  -1,  -1},
};

// TTDialog (Dialog, 1 fields)
const TFieldDecl kDialogFields[] = {
    {Fld::DialogDialogParts,  T::Links,   eDialogParts,        No,     1,  -1,  -1,  -1},
};

// TTDialogPart (DialogPart, 13 fields)
const TFieldDecl kDialogPartFields[] = {
    {Fld::DialogPartCondition,        T::Link,    eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::DialogPartConditionValue,   T::Bool,    eNoLinkTable,        No,    10, 100,  -1,  -1},
    {Fld::DialogPartConditionNegate,  T::Bool,    eNoLinkTable,        No,   100,  -1,  -1,  -1},
    {Fld::DialogPartText,             T::Link,    eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::DialogPartAction,           T::Link,    eActions,            No,     1,  -1,  -1,  -1},
    {Fld::DialogPartLinkedAction,     T::Link,    eActions,            No,   104,  -1,  -1,  -1},
    {Fld::DialogPartAnswerText,       T::Link,    eNoLinkTable,        No,    23,  -1,  -1,  -1},
    {Fld::DialogPartReturn,           T::Int,     eNoLinkTable,        No,    23,  -1,  -1,  -1},
    {Fld::DialogPartRemove,           T::Bool,    eNoLinkTable,        No,    23,  -1,  -1,  -1},
    {Fld::DialogPartNextDialog,       T::Link,    eDialogs,            No,    23,  -1,  -1,  -1},
    {Fld::DialogPartAltText,          T::Link,    eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::DialogPartUseAltText,       T::Bool,    eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::DialogPartAvailable,        T::Bool,    eNoLinkTable,        Only,  -1,  -1,  23,  -1},
};

// TTSprite (Sprite, 1 fields)
const TFieldDecl kSpriteFields[] = {
    {Fld::SpriteSprite,  T::Sprite,  eNoLinkTable,        No,    18,  -1,  -1,  -1},
};

// TTText (Text, 1 fields)
const TFieldDecl kTextFields[] = {
    {Fld::TextAll,  T::Links,   eNoLinkTable,        No,    23,  -1,  -1,  -1},
};

// TTCursor (Cursor, 5 fields)
const TFieldDecl kCursorFields[] = {
    {Fld::CursorSpritesActive,      T::VSprite, eNoLinkTable,        No,    18,  99,  -1,  -1},
    {Fld::CursorSpritesInActive,    T::VSprite, eNoLinkTable,        No,    18,  99,  -1,  -1},
    {Fld::CursorActiveAnimation,    T::Link,    eNoLinkTable,        No,    99,  -1,  -1,  -1},
    {Fld::CursorInactiveAnimation,  T::Link,    eNoLinkTable,        No,    99,  -1,  -1,  -1},
    {Fld::CursorHotspot,            T::Point,   eNoLinkTable,        No,    18, 100,  -1,  -1},
};

// TTCommentSet (CommentSet, 2 fields)
const TFieldDecl kCommentSetFields[] = {
    {Fld::CommentSetElements,  T::Links,   eTexts,              No,    -1,  48,  -1,  -1},
    {Fld::CommentSetEntries,   T::Links,   eCommentSetEntries,  No,    48,  -1,  -1,  -1},
};

// TTOutfit (Outfit, 32 fields)
const TFieldDecl kOutfitFields[] = {
    {Fld::OutfitWalkAnimations,           T::Links,   eAnimations,         No,     1,  -1,  -1,  -1},
    {Fld::OutfitTalkAnimations,           T::Links,   eAnimations,         No,     1,  -1,  -1,  -1},
    {Fld::OutfitRandomAnimations,         T::Links,   eAnimations,         No,     1,  -1,  -1,  -1},
    {Fld::OutfitCharacterAnimations,      T::Links,   eAnimations,         No,     1,  -1,  -1,  -1},
    {Fld::OutfitStandingAnimations,       T::Links,   eAnimations,         No,    38,  -1,  -1,  -1},
    {Fld::OutfitCharacterSpeed,           T::Int,     eNoLinkTable,        Also,   1,  -1,  -1,  -1},
    {Fld::OutfitModel,                    T::Path,    eNoLinkTable,        No,   140,  -1,  -1,  -1},
    {Fld::OutfitCameraDistance,           T::Float,   eNoLinkTable,        No,   140, 142,  -1,  -1},
    {Fld::OutfitCameraHeight,             T::Int,     eNoLinkTable,        Also, 140,  -1, 144,  -1},
    {Fld::OutfitCameraAngle,              T::Int,     eNoLinkTable,        Also, 140,  -1, 144,  -1},
    {Fld::OutfitUseLight,                 T::Bool,    eNoLinkTable,        Also, 140,  -1, 144,  -1},
    {Fld::OutfitLightPosX,                T::Float,   eNoLinkTable,        Also, 140,  -1, 144,  -1},
    {Fld::OutfitLightPosY,                T::Float,   eNoLinkTable,        Also, 140,  -1, 144,  -1},
    {Fld::OutfitLightPosZ,                T::Float,   eNoLinkTable,        Also, 140,  -1, 144,  -1},
    {Fld::OutfitLightColor,               T::Int,     eNoLinkTable,        Also, 140,  -1, 144,  -1},
    {Fld::OutfitModelScaleFactor,         T::Int,     eNoLinkTable,        Also, 142,  -1, 144,  -1},
    {Fld::OutfitModelShowShadow,          T::Bool,    eNoLinkTable,        Also, 142, 160, 144, 160},
    {Fld::OutfitModelShadowTranslucency,  T::Int,     eNoLinkTable,        Also, 142, 160, 144, 160},
    {Fld::OutfitModelUseToonShading,      T::Bool,    eNoLinkTable,        Also, 142,  -1, 144,  -1},
    {Fld::OutfitModelToonNuances,         T::Int,     eNoLinkTable,        Also, 142,  -1, 144,  -1},
    {Fld::OutfitModelShowOutline,         T::Bool,    eNoLinkTable,        Also, 142,  -1, 144,  -1},
    {Fld::OutfitModelOutlineColor,        T::Int,     eNoLinkTable,        Also, 142,  -1, 144,  -1},
    {Fld::OutfitModelOutlineWidth,        T::Int,     eNoLinkTable,        Also, 142,  -1, 144,  -1},
    {Fld::OutfitModelTextures,            T::VPath,   eNoLinkTable,        No,   143,  -1,  -1,  -1},
    {Fld::OutfitAmbientLightColor,        T::Int,     eNoLinkTable,        Also, 144,  -1, 144,  -1},
    {Fld::OutfitModelShadowVisibility,    T::Int,     eNoLinkTable,        Also, 160,  -1, 160,  -1},
    {Fld::OutfitWalkCycleCurve,           T::VFloat,  eNoLinkTable,        No,   161,  -1,  -1,  -1},
    {Fld::OutfitWalkCyclePoints,          T::VInt,    eNoLinkTable,        No,   161,  -1,  -1,  -1},
    {Fld::OutfitRandomMinTime,            T::Int,     eNoLinkTable,        No,   163,  -1,  -1,  -1},
    {Fld::OutfitRandomMaxTime,            T::Int,     eNoLinkTable,        No,   163,  -1,  -1,  -1},
    {Fld::OutfitModelShadow,              T::Int,     eNoLinkTable,        No,   160,  -1,  -1,  -1},
    {Fld::OutfitModelAmbientOcclusion,    T::Int,     eNoLinkTable,        No,   160,  -1,  -1,  -1},
};

// TTTextLanguage (TextLanguage, 3 fields)
const TFieldDecl kTextLanguageFields[] = {
    {Fld::TextLanguageText,      T::String,  eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::TextLanguageSound,     T::Path,    eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::TextLanguageLanguage,  T::Link,    eNoLinkTable,        No,     1,  -1,  -1,  -1},
};

// TTValue (Value, 6 fields)
const TFieldDecl kValueFields[] = {
    {Fld::ValueInt,        T::Int,     eNoLinkTable,        Also,   1,  -1,  43,  -1},
    {Fld::ValueRandom,     T::Bool,    eNoLinkTable,        No,    25,  -1,  -1,  -1},
    {Fld::ValueRandomMin,  T::Int,     eNoLinkTable,        No,    25,  -1,  -1,  -1},
    {Fld::ValueRandomMax,  T::Int,     eNoLinkTable,        No,    25,  -1,  -1,  -1},
    {Fld::ValueString,     T::String,  eNoLinkTable,        Also, 100,  -1, 100,  -1},
    {Fld::ValueCurrent,    T::Int,     eNoLinkTable,        Only,  -1,  -1,  37,  43},
};

// TTParticles (Particle, 56 fields)
const TFieldDecl kParticlesFields[] = {
    {Fld::ParticleTexture,                  T::Path,    eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleMaterialMode,             T::Int,     eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleTilesX,                   T::Int,     eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleTilesY,                   T::Int,     eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleType,                     T::Int,     eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleXPos,                     T::Float,   eNoLinkTable,        No,    41, 152,  -1,  -1},
    {Fld::ParticleYPos,                     T::Float,   eNoLinkTable,        No,    41, 152,  -1,  -1},
    {Fld::ParticleEmitterType,              T::Int,     eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleEmitterWidth,             T::Float,   eNoLinkTable,        No,    41, 157,  -1,  -1},
    {Fld::ParticleEmitterHeight,            T::Float,   eNoLinkTable,        No,    41, 157,  -1,  -1},
    {Fld::ParticleEmitterDepth,             T::Float,   eNoLinkTable,        No,    41, 157,  -1,  -1},
    {Fld::ParticleMaxParticles,             T::Int,     eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticlePerTime,                  T::Float,   eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticlePhiX,                     T::Int,     eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticlePhiY,                     T::Int,     eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleMinSize,                  T::Float,   eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleMaxSize,                  T::Float,   eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleMinVelocity,              T::Float,   eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleMaxVelocity,              T::Float,   eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleMinLife,                  T::Int,     eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleMaxLife,                  T::Int,     eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleMinColor,                 T::Int,     eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleMaxColor,                 T::Int,     eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleRotationX,                T::Int,     eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleRotationZ,                T::Int,     eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleActiveStages,             T::Int,     eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleBlendColor0,              T::Int,     eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleBlendColor1,              T::Int,     eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleBlendColor2,              T::Int,     eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleBlendColor3,              T::Int,     eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleBlendColorCurve0,         T::VFloat,  eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleBlendColorCurve1,         T::VFloat,  eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleBlendColorCurve2,         T::VFloat,  eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleBlendColorCurve3,         T::VFloat,  eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleColorControlPoints0,      T::VInt,    eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleColorControlPoints1,      T::VInt,    eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleColorControlPoints2,      T::VInt,    eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleColorControlPoints3,      T::VInt,    eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleForceType,                T::Int,     eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleForceStrength,            T::Float,   eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleForceRotationX,           T::Int,     eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleForceRotationZ,           T::Int,     eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleForceXPos,                T::Float,   eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleForceYPos,                T::Float,   eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleForceZPos,                T::Float,   eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleForceBlend,               T::Float,   eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleBlendSizeCurve,           T::VFloat,  eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleSizeControlPoints,        T::VInt,    eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleBlendMaxTile,             T::Int,     eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleBlendTilesCurve,          T::VFloat,  eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleBlendTilesControlPoints,  T::VInt,    eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticlePosX,                     T::Int,     eNoLinkTable,        No,   152,  -1,  -1,  -1},
    {Fld::ParticlePosY,                     T::Int,     eNoLinkTable,        No,   152,  -1,  -1,  -1},
    {Fld::ParticleEmitterSizeX,             T::Int,     eNoLinkTable,        No,   157,  -1,  -1,  -1},
    {Fld::ParticleEmitterSizeY,             T::Int,     eNoLinkTable,        No,   157,  -1,  -1,  -1},
    {Fld::ParticleEmitterSizeZ,             T::Int,     eNoLinkTable,        No,   157,  -1,  -1,  -1},
};

// TTParticleContainer (ParticleContainer, 4 fields)
const TFieldDecl kParticleContainerFields[] = {
    {Fld::ParticleContainerParticles,        T::Links,   eParticles,          No,     1,  -1,  -1,  -1},
    {Fld::ParticleContainerCameraZPosition,  T::Float,   eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleContainerCameraZoom,       T::Float,   eNoLinkTable,        No,    41,  -1,  -1,  -1},
    {Fld::ParticleContainerLeadTime,         T::Int,     eNoLinkTable,        No,    41,  -1,  -1,  -1},
};

// TSText (ActiveText, 13 fields)
const TFieldDecl kTextStateFields[] = {
    {Fld::TextSavedObject,    T::Link,    eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::TextRemainingText,  T::String,  eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::TextCurrentText,    T::String,  eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::TextPosition,       T::Point,   eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::TextTimeToWait,     T::Int,     eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::TextTimeElapsed,    T::Int,     eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::TextFont,           T::Link,    eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::TextBackground,     T::Bool,    eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::TextSpeaker,        T::Link,    eNoLinkTable,        Only,  -1,  -1,  -1, 125},
    {Fld::TextActive,         T::Bool,    eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::TextWaitForAudio,   T::Bool,    eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::TextOwner,          T::Link,    eNoLinkTable,        Only,  -1,  -1, 125,  -1},
    {Fld::TextAlignment,      T::Int,     eNoLinkTable,        Only,  -1,  -1, 155,  -1},
};

// TSAction (ActiveAction, 6 fields)
const TFieldDecl kActionStateFields[] = {
    {Fld::ActionSavedObject,               T::Link,    eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::ActionActionPartStarted,         T::Bool,    eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::ActionActionPartIndex,           T::Int,     eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::ActionContinueWaitForEndIfElse,  T::Int,     eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::ActionTimerStarted,              T::Bool,    eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::ActionPauseTime,                 T::Int,     eNoLinkTable,        Only,   1,  -1,  -1,  -1},
};

// TSAnimation (ActiveAnimation, 16 fields)
const TFieldDecl kAnimationStateFields[] = {
    {Fld::AnimationSavedObject,         T::Link,    eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::AnimationLoops,               T::Int,     eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::PlayOppositeDirection,        T::Bool,    eNoLinkTable,        Only,  -1,  -1,  42,  -1},
    {Fld::AnimationCurrentSpriteIndex,  T::Int,     eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::AnimationCurrentSpritePos,    T::Point,   eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::AnimationCurrentPosition,     T::Point,   eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::AnimationCalledTime,          T::Int,     eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::AnimationSize,                T::Int,     eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::AnimationWaiting,             T::Bool,    eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::AnimationWaitingTime,         T::Int,     eNoLinkTable,        Only,   1,  -1,  -1,  -1},
    {Fld::FrameCount,                   T::Int,     eNoLinkTable,        Only,  -1,  -1,  42,  -1},
    {Fld::AnimationPreloaded,           T::Bool,    eNoLinkTable,        Only,  -1,  -1,  54,  -1},
    {Fld::AnimationActive,              T::Bool,    eNoLinkTable,        Only,  -1,  -1,  56,  -1},
    {Fld::AnimationFirstFrame,          T::Int,     eNoLinkTable,        Only,  -1,  -1,  99,  -1},
    {Fld::AnimationLastFrame,           T::Int,     eNoLinkTable,        Only,  -1,  -1,  99,  -1},
    {Fld::AnimationStartedByUser,       T::Bool,    eNoLinkTable,        Only,  -1,  -1, 133,  -1},
};

// TTCommentSetEntry (CommentSetEntry, 2 fields)
const TFieldDecl kCommentSetEntryFields[] = {
    {Fld::CommentSetEntryText,     T::Link,    eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::CommentSetEntryCommand,  T::Link,    eNoLinkTable,        No,     1,  -1,  -1,  -1},
};

// TTAnimationFrame (AnimationFrame, 5 fields)
const TFieldDecl kAnimationFrameFields[] = {
    {Fld::AnimationFrameIndex,         T::Int,     eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::AnimationFrameSound,         T::Path,    eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::AnimationFrameSoundVolume,   T::Int,     eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::AnimationFrameSoundBalance,  T::Int,     eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::AnimationFrameAction,        T::Link,    eNoLinkTable,        No,     1,  -1,  -1,  -1},
};

// TTWaySystem (WaySystem, 2 fields)
const TFieldDecl kWaySystemFields[] = {
    {Fld::WaySystemBorder,  T::VPoint,  eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::WaySystemPoints,  T::Links,   ePoints,             No,     1,  -1,  -1,  -1},
};

// TTScript (Script, 2 fields)
const TFieldDecl kScriptFields[] = {
    {Fld::ScriptScript,  T::String,  eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::ScriptType,    T::Int,     eNoLinkTable,        No,     1,  -1,  -1,  -1},
};

// TTInterfaceClass (InterfaceClass, 1 fields)
const TFieldDecl kInterfaceClassFields[] = {
    {Fld::InterfaceClassName,  T::String,  eNoLinkTable,        No,   114,  -1,  -1,  -1},
};

// TTActionArea (ActionArea, 2 fields)
const TFieldDecl kActionAreaFields[] = {
    {Fld::ActionAreaPolygon,  T::VPoint,  eNoLinkTable,        No,   120,  -1,  -1,  -1},
    {Fld::ActionAreaActions,  T::Links,   eAreaActions,        No,   120,  -1,  -1,  -1},
};

// TTAreaAction (AreaAction, 3 fields)
const TFieldDecl kAreaActionFields[] = {
    {Fld::AreaActionCharacter,      T::Link,    eCharacters,         No,   120,  -1,  -1,  -1},
    {Fld::AreaActionExecuteAlways,  T::Bool,    eNoLinkTable,        No,   120,  -1,  -1,  -1},
    {Fld::AreaActionAction,         T::Link,    eActions,            No,   120,  -1,  -1,  -1},
};

// TTClipboardObject (Clipboard, 3 fields)
const TFieldDecl kClipboardObjectFields[] = {
    {Fld::ClipboardObjects,      T::Links,   eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::ClipboardParentTable,  T::Int,     eNoLinkTable,        No,     1,  -1,  -1,  -1},
    {Fld::ClipboardParentField,  T::Int,     eNoLinkTable,        No,     1,  -1,  -1,  -1},
};

// TTScriptVariable (ScriptVariable, 5 fields)
const TFieldDecl kScriptVariableFields[] = {
    {Fld::ScriptVariableValueType,    T::Int,     eNoLinkTable,        Only,  -1,  -1, 133,  -1},
    {Fld::ScriptVariableKeyType,      T::Int,     eNoLinkTable,        Only,  -1,  -1, 133,  -1},
    {Fld::ScriptVariableValue,        T::String,  eNoLinkTable,        Only,  -1,  -1, 133,  -1},
    {Fld::ScriptVariableIsGlobalVar,  T::Bool,    eNoLinkTable,        Only,  -1,  -1, 133,  -1},
    {Fld::ScriptVariableItems,        T::Links,   eNoLinkTable,        Only,  -1,  -1, 133,  -1},
};

// TTModel (Model, 2 fields)
const TFieldDecl kModelFields[] = {
    {Fld::ModelModel,     T::Path,    eNoLinkTable,        No,   140,  -1,  -1,  -1},
    {Fld::ModelTextures,  T::VPath,   eNoLinkTable,        No,   140,  -1,  -1,  -1},
};

// Ties a record group to its declaration table, so that tables of different lengths can sit in one
// array and be searched by GetFieldDeclarations. It is a plain aggregate without a constructor:
// the entries of kRecordFields fill it by position, so a member that is added or moved here means
// changing the braces of those entries too. It owns nothing and only points at the constant arrays
// above.
struct TRecordFields
{
    // The search key, holding the same kind of Fld constant that a type group is constructed with,
    // such as Fld::Scene for TTScene. Each group should appear in one entry only, because the
    // lookup stops at the first match and a second entry for the same group would never be
    // reached.
    int recordGroup;
    // First row of the group's table, or null for a group that declares no field, as with
    // Fld::Language. The pointer carries no length, so it is only meaningful together with the
    // count. The arrays it points at have static storage duration, so it stays valid for as long
    // as the program runs. The order of the rows is the declaration order of the type, which makes
    // moving a row a change of that order.
    const TFieldDecl* fields;
    // Number of rows, not bytes. Entries with a table take it from std::size, so it follows the
    // array when a row is added or removed: kLoadingFields gives 4 and kSceneFields gives 24. The
    // field counts written in the comments above the tables are plain text and have to be updated
    // by hand. std::size cannot take a null pointer, which is why the entry for Fld::Language
    // writes its 0 out.
    size_t count;
};

// Record groups in schema setup order.
const TRecordFields kRecordFields[] = {
    {Fld::Game, kGameFields, std::size(kGameFields)},
    {Fld::Loading, kLoadingFields, std::size(kLoadingFields)},
    {Fld::Character, kCharacterFields, std::size(kCharacterFields)},
    {Fld::Interface, kInterfaceFields, std::size(kInterfaceFields)},
    {Fld::Button, kButtonFields, std::size(kButtonFields)},
    {Fld::Font, kFontFields, std::size(kFontFields)},
    {Fld::Scene, kSceneFields, std::size(kSceneFields)},
    {Fld::Point, kPointFields, std::size(kPointFields)},
    {Fld::Object, kObjectFields, std::size(kObjectFields)},
    {Fld::Action, kActionFields, std::size(kActionFields)},
    {Fld::ActionPart, kActionPartFields, std::size(kActionPartFields)},
    {Fld::Animation, kAnimationFields, std::size(kAnimationFields)},
    {Fld::Condition, kConditionFields, std::size(kConditionFields)},
    {Fld::Dialog, kDialogFields, std::size(kDialogFields)},
    {Fld::DialogPart, kDialogPartFields, std::size(kDialogPartFields)},
    {Fld::Sprite, kSpriteFields, std::size(kSpriteFields)},
    {Fld::Text, kTextFields, std::size(kTextFields)},
    {Fld::Cursor, kCursorFields, std::size(kCursorFields)},
    {Fld::CommentSet, kCommentSetFields, std::size(kCommentSetFields)},
    {Fld::Outfit, kOutfitFields, std::size(kOutfitFields)},
    {Fld::Language, nullptr, 0}, // TTLanguage declares no field
    {Fld::TextLanguage, kTextLanguageFields, std::size(kTextLanguageFields)},
    {Fld::Value, kValueFields, std::size(kValueFields)},
    {Fld::Particle, kParticlesFields, std::size(kParticlesFields)},
    {Fld::ParticleContainer, kParticleContainerFields, std::size(kParticleContainerFields)},
    {Fld::ActiveText, kTextStateFields, std::size(kTextStateFields)},
    {Fld::ActiveAction, kActionStateFields, std::size(kActionStateFields)},
    {Fld::ActiveAnimation, kAnimationStateFields, std::size(kAnimationStateFields)},
    {Fld::CommentSetEntry, kCommentSetEntryFields, std::size(kCommentSetEntryFields)},
    {Fld::AnimationFrame, kAnimationFrameFields, std::size(kAnimationFrameFields)},
    {Fld::WaySystem, kWaySystemFields, std::size(kWaySystemFields)},
    {Fld::Script, kScriptFields, std::size(kScriptFields)},
    {Fld::InterfaceClass, kInterfaceClassFields, std::size(kInterfaceClassFields)},
    {Fld::ActionArea, kActionAreaFields, std::size(kActionAreaFields)},
    {Fld::AreaAction, kAreaActionFields, std::size(kAreaActionFields)},
    {Fld::Clipboard, kClipboardObjectFields, std::size(kClipboardObjectFields)},
    {Fld::ScriptVariable, kScriptVariableFields, std::size(kScriptVariableFields)},
    {Fld::Model, kModelFields, std::size(kModelFields)},
};
} // namespace

// Looks up the declarations of one record group by scanning kRecordFields and wrapping the
// matching table and its length in a list. The tables and the array of entries are in the unnamed
// namespace, so other source files cannot name them and get the declarations through this
// function. It changes no state, and the same group gives the same rows in the same order on each
// call. No version is taken into account here: the list holds the full table, including rows whose
// windows have already closed, so applying the windows is left to the code that uses the list.
TFieldDeclList GetFieldDeclarations(int recordGroup)
{
    // A linear scan, so the array needs no sorting and the value of a group constant is not used
    // as an index; the constants may have gaps or be renumbered without touching this loop. The
    // entries are read by reference and stay unmodified. With one entry per group, their order
    // affects only how many comparisons are made, not which table is found.
    for (const TRecordFields& record : kRecordFields)
    {
        // For Fld::Scene the first six entries, Game to Font, fail this test and the seventh
        // matches, which returns a list over kSceneFields with 24 rows. Fld::Language matches as
        // well, but its entry holds a null pointer and a count of 0, so the list is built from
        // those two values and has no row behind it.
        if (record.recordGroup == recordGroup)
            return TFieldDeclList(record.fields, record.count);
    }
    // Reached when no entry has the requested group. The caller then gets a default-constructed
    // list, with no exception or message from this function to tell an unknown group from a known
    // one. A new record type therefore needs two additions above: its field table, and an entry in
    // kRecordFields that names it. With the table alone, the lookup for its group still ends here.
    return TFieldDeclList();
}
