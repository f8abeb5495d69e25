/*
 * Finds the name of a schema number in a constant table of string literals. The table holds no
 * keys: an entry's place alone decides which number it belongs to, so the lookup subtracts the
 * first number from the wanted one and uses the difference as index. Record types, such as Text at
 * 209, and their fields, such as TextLang1 at 210, share this one range. The table is constant, so
 * a lookup needs no set-up, changes no state and gives the same pointer for the same number each
 * time.
 */
#include "qstables/fieldNumbers.h"

namespace
{
// The names of 100 to 758 in number order.
const char* const kSchemaNames[Fld::kSchemaNameCount] = {
    // 100
    "QuorvellanAdventure", "Scenes", "Interfaces", "Fonts", "Points",
    // 105
    "Characters", "Buttons", "Objects", "Actions", "ActionParts",
    // 110
    "Animations", "Conditions", "Dialogs", "DialogParts", "Sprites",
    // 115
    "Texts", "Game", "GameSceneLinks", "GameCharacterLinks", "GameBagLinks",
    // 120
    "GameFontLinks", "GameFirstScene", "FixtureScreen", "CurrentBag", "GameDescription",
    // 125
    "GameAbout", "GameWindowResolution", "CurrentFont", "Comments", "Scene",
    // 130
    "BackgroundImage", "SceneAction", "SceneBackgroundMusic", "CDTrack", "SceneCharacter",
    // 135
    "ScenePoints", "SceneObjects", "Interface", "InterfaceScrollStepSize", "InterfaceBackground",
    // 140
    "InterfaceButtons", "Font", "FontMotiv", "FontLetters", "Point",
    // 145
    "PointSize", "PointPosition", "PointRelations", "Character", "CharacterMirror",
    // 150
    "CharacterMirrored", "CharacterAnimations", "Button", "ButtonAction", "ButtonArea",
    // 155
    "ButtonImages", "ButtonImageActive", "ButtonImageInActive", "Action", "ActionExecutionType",
    // 160
    "ActionFixture", "ActionCommand", "ActionActionParts", "Object", "ObjectNameLang1",
    // 165
    "ObjectNameLang2", "ObjectGender", "ObjectPoint", "ObjectArea", "ObjectCondition",
    // 170
    "ObjectSprite", "ObjectAnimation", "ObjectActions", "ObjectTexts", "ObjectSprites",
    // 175
    "ObjectConditions", "ObjectAnimations", "ObjectDialogs", "ActionPart", "ActionPartCommand",
    // 180
    "ActionPartLink", "ActionPartPath", "Animation", "AnimationLoop", "AnimationLoopRandom",
    // 185
    "AnimationOppositeDirection", "AnimationRandomOrder", "AnimationNumberOfLoops", "AnimationPause", "AnimationPosition",
    // 190
    "AnimationAction", "AnimationParts", "Condition", "ConditionIsVariable", "ConditionValue",
    // 195
    "ConditionReturnNegate", "ConditionCondition1Negate", "ConditionCondition2Negate", "ConditionOperator", "ConditionCondition1",
    // 200
    "ConditionCondition2", "Dialog", "DialogDialogParts", "DialogPart", "DialogPartCondition",
    // 205
    "DialogPartText", "DialogPartAction", "Sprite", "SpriteMotiv", "Text",
    // 210
    "TextLang1", "TextLang2", "TextSound1", "TextSound2", "TextLangAll",
    // 215
    "GameCursors", "TextSoundAll", "ObjectNameLangAll", "SceneBorders", "DialogPartConditionValue",
    // 220
    "ObjectAreaPolygon", "ObjectAreaCenter", "ObjectDirection", "AnimationFile", "GameIntro",
    // 225
    "Cursors", "Cursor", "CursorImagesActive", "CursorImagesInActive", "ButtonCursor",
    // 230
    "StandardCursor", "LoadingScreen", "SceneScrollOnEdges", "SceneBagVisible", "GameFadeDelay",
    // 235
    "AnimationSprites", "SceneSprite", "SpriteSprite", "InterfaceSprite", "CursorHotspot",
    // 240
    "CursorSpritesActive", "CursorSpritesInActive", "ActionPartInt", "StandardCommand", "GameCommandBehaviour",
    // 245
    "CharacterSpeed", "GameScrollSpeed", "GameFullScreenIntro", "FontSprite", "FontAlphabet",
    // 250
    "FontLetterSpacing", "ObjectName", "ObjectAlwaysInFront", "TextAll", "TextLanguages",
    // 255
    "TextLanguage", "TextLanguageText", "TextLanguageSound", "TextLanguageLanguage", "GameLanguages",
    // 260
    "Languages", "Language", "CommentSets", "CommentSet", "CommentSetElements",
    // 265
    "Outfits", "Outfit", "OutfitWalkAnimations", "OutfitTalkAnimations", "OutfitCharacterAnimations",
    // 270
    "OutfitCharacterSpeed", "CharacterName", "CharacterWalkingSound", "CharacterCurrentInterface", "CharacterCurrentInventory",
    // 275
    "CharacterFont", "CharacterCurrentOutfit", "CharacterCurrentCommentSet", "CharacterDialogs", "CharacterTexts",
    // 280
    "CharacterActions", "CharacterOutfits", "CharacterCommentSets", "CharacterDialogCursor", "AnimationMirror",
    // 285
    "AnimationDirection", "DialogPartAnswerText", "DialogPartReturn", "DialogPartRemove", "DialogPartNextDialog",
    // 290
    "ActionPartAltLink", "ActionPartAltInt", "SceneIsMenu", "SceneCursor", "SceneKey",
    // 295
    "ButtonName", "ButtonConjunction", "ButtonType", "InterfaceStandardCommand", "BagVisibility",
    // 300
    "BagKey", "BagInventory", "InterfaceOffset", "GameFirstCharacter", "GameRightMouseClick",
    // 305
    "GameDraggableItems", "GameStandardLanguage", "GameSaveKey", "GameLoadKey", "ActionTextFont",
    // 310
    "ActionTextRect", "CharacterStartObject", "ButtonSpriteActive", "ButtonSpriteInActive", "InterfaceDisplacement",
    // 315
    "SceneMusicVolume", "SceneMusicBalance", "DialogPartAvailable", "GameActions", "InterfaceActionTextRect",
    // 320
    "InterfaceActionTextFont", "OutfitRandomAnimations", "SceneSavegameAreas", "SceneSavegameScrollStep", "InterfaceSize",
    // 325
    "InterfaceBorder", "Values", "Value", "ValueInt", "ObjectCenter",
    // 330
    "SceneConditions", "CharacterConditions", "SceneValues", "ObjectValues", "CharacterValues",
    // 335
    "SceneActions", "ButtonUse", "GameRightClickAction", "AnimationMove", "ObjectPosition",
    // 340
    "SceneBorderPoints", "ObjectPolygon", "ButtonActiveSprite", "ButtonInactiveSprite", "AnimationUseIndividualPause",
    // 345
    "ValueRandom", "ValueRandomMin", "ValueRandomMax", "SceneSavegameFont", "GameItems",
    // 350
    "ObjectIsItem", "Loadings", "Loading", "LoadingSprite", "LoadingStatusBar",
    // 355
    "LoadingStatusSprite", "LoadingStatusCover", "LoadingMusic", "GameLoading", "ObjectConditionNegate",
    // 360
    "AnimationStandingSprite", "SObjectArea", "GameTexts", "SceneTexts", "SceneName",
    // 365
    "SceneContinueMusic", "AnimationResetPosition", "AnimationCenter", "GameStartAction", "GameReserved",
    // 370
    "GameId", "LoadingStatusSpriteLink", "GameDialogScrollUp", "GameDialogScrollDown", "GameDialogScrollMax",
    // 375
    "GameDialogShowMax", "ValueCurrent", "GameHoldTime", "GameLeftMouseDblClick", "GameLeftDblClickAction",
    // 380
    "GameLeftMouseHold", "GameLeftHoldAction", "ButtonAreaAction", "OutfitStandingAnimations", "ObjectIsWalkable",
    // 385
    "GameLeftMouseHolding", "GameLeftHoldingAction", "ButtonUseOnOwnCharacter", "InterfaceLeaveAction", "InterfaceTextOnScreen",
    // 390
    "Particles", "Particle", "ParticleTexture", "ParticleMaterialMode", "ParticleTilesX",
    // 395
    "ParticleTilesY", "ParticleType", "ParticleXPos", "ParticleYPos", "ParticleEmitterType",
    // 400
    "ParticleEmitterWidth", "ParticleEmitterHeight", "ParticleEmitterDepth", "ParticleMaxParticles", "ParticlePerTime",
    // 405
    "ParticlePhiX", "ParticlePhiY", "ParticleMinSize", "ParticleMaxSize", "ParticleMinVelocity",
    // 410
    "ParticleMaxVelocity", "ParticleMinLife", "ParticleMaxLife", "ParticleMinColor", "ParticleMaxColor",
    // 415
    "ParticleRotationX", "ParticleRotationZ", "ParticleActiveStages", "ParticleBlendColor0", "ParticleBlendColor1",
    // 420
    "ParticleBlendColor2", "ParticleBlendColor3", "ParticleBlendColorCurve0", "ParticleBlendColorCurve1", "ParticleBlendColorCurve2",
    // 425
    "ParticleBlendColorCurve3", "ParticleColorControlPoints0", "ParticleColorControlPoints1", "ParticleColorControlPoints2", "ParticleColorControlPoints3",
    // 430
    "ParticleForceType", "ParticleForceStrength", "ParticleForceRotationX", "ParticleForceRotationZ", "ParticleForceXPos",
    // 435
    "ParticleForceYPos", "ParticleForceZPos", "ParticleForceBlend", "ParticleBlendSizeCurve", "ParticleSizeControlPoints",
    // 440
    "GameParticleLinks", "SceneParticleSystem", "ParticleContainerLeadTime", "ParticleBlendMaxTile", "ParticleBlendTilesCurve",
    // 445
    "ParticleBlendTilesControlPoints", "ParticleContainerCameraZPosition", "ParticleContainerCameraZoom", "GameParticleContainerLinks", "ParticleContainers",
    // 450
    "ParticleContainer", "ParticleContainerParticles", "InterfaceConditions", "InterfaceValues", "ButtonPolygon",
    // 455
    "ButtonActions", "CharacterScale", "CharacterActiveDialogFont", "CharacterDialogArea", "CharacterDialogActiveScrollUp",
    // 460
    "CharacterDialogInactiveScrollUp", "CharacterDialogActiveScrollDown", "CharacterDialogInactiveScrollDown", "CharacterDialogSprite", "CharacterDialogVerticalSpace",
    // 465
    "DialogPartAltText", "DialogPartUseAltText", "ObjectParticleSystem", "GameCurrentCharacter", "GameCurrentScene",
    // 470
    "GameScrollPosition", "GameScrollToPoint", "GameScrollTo", "GameScrollDirectionHorizontal", "GameScrollDirectionVertical",
    // 475
    "GameWaitForDialogSelection", "GameDialog", "GameCurrentText", "GameBackgroundTexts", "GameHideInterfaces",
    // 480
    "GameHideCursor", "GameDialogAction", "GameCurrentDialogAction", "GameDestinationCommand", "GameDestinationItem",
    // 485
    "GameDestinationItemPicked", "GameSavedObject", "GameObjectSaved", "ActionActionPartStarted", "ActionActionPartIndex",
    // 490
    "ActionContinueWaitForEndIfElse", "ActionTimerStarted", "ActionPauseTime", "AnimationLoops", "AnimationCurrentSpriteIndex",
    // 495
    "AnimationCurrentSpritePos", "AnimationCurrentPosition", "AnimationCalledTime", "AnimationOwner", "AnimationSize",
    // 500
    "AnimationWaiting", "AnimationWaitingTime", "CharacterActive", "CharacterScene", "CharacterFollowCharacter",
    // 505
    "CharacterActionCharacter", "CharacterFollowAction", "CharacterFollowReachDistance", "CharacterAnimState", "CharacterCurrentSprite",
    // 510
    "CharacterDirectionIndex", "CharacterState", "CharacterPosition", "CharacterDestination", "CharacterItemsDeprecated",
    // 515
    "CharacterDestinationObject", "CharacterExecuteDestObject", "CharacterActiveCommand", "CharacterItemsScrollPosition", "CharacterInterfaceActive",
    // 520
    "CharacterInventoryActive", "TextRemainingText", "TextCurrentText", "TextPosition", "TextTimeToWait",
    // 525
    "TextTimeElapsed", "TextFont", "TextBackground", "TextSpeaker", "TextActive",
    // 530
    "TextWaitForAudio", "ActiveText", "ActiveTexts", "ActiveAction", "ActiveActions",
    // 535
    "ActiveAnimation", "ActiveAnimations", "GameSaveGameName", "ObjectScrollFactorX", "ObjectScrollFactorY",
    // 540
    "VerticalLetterSpacing", "PlayOppositeDirection", "FrameCount", "ButtonCondition", "ButtonConditionNegate",
    // 545
    "ButtonAnimation", "ButtonAnimations", "GameFadeEffect", "GameMinificationFilter", "GameMagnificationFilter",
    // 550
    "SceneLightMap", "CharacterInterfaceAlpha", "CharacterInventoryAlpha", "CharacterAlpha", "CharacterDestAlpha",
    // 555
    "CharacterTimeToDestAlpha", "GameSceneBrightness", "CommentSetEntries", "CommentSetEntry", "CommentSetEntryText",
    // 560
    "CommentSetEntryCommand", "GameScrollCenterCharacter", "GameLeftMouseClick", "GameLeftClickAction", "CharacterAnimIndex",
    // 565
    "GameAlwaysAllowSkipText", "CharacterScaleFactor", "ButtonDraggable", "SceneScrollableArea", "AnimationFrames",
    // 570
    "AnimationFrame", "AnimationFrameIndex", "AnimationFrameSound", "AnimationFrameSoundVolume", "AnimationFrameSoundBalance",
    // 575
    "AnimationFrameAction", "AnimationPropertyFrames", "AnimationPreloaded", "GameExecuteActionsDuringDialog", "GameHiddenDialog",
    // 580
    "AnimationActive", "CharacterInactiveDialogFont", "GameAlignCharacterOnImExecution", "GameTextOutput", "ButtonGroup",
    // 585
    "CharacterInterfaces", "InterfaceActive", "InterfaceDrawActionText", "GameDrawActionText", "GameActionTextFont",
    // 590
    "GameActionTextRect", "ActionPartAltInt2", "GameSpeakerTextAlignment", "GameTextAlignment", "SceneBrightness",
    // 595
    "CharacterVisibility", "CharacterDestVisibility", "CharacterTimeToDestVisibility", "CharacterInterfaceWithItems", "CharacterDirection",
    // 600
    "ObjectVisibility", "ObjectDestVisibility", "ObjectTimeToDestVisibility", "InterfaceVisibility", "InterfaceDestVisibility",
    // 605
    "InterfaceTimeToDestVisibility", "InterfaceVisible", "InterfaceActiveCommand", "InterfaceItems", "InterfaceItemsScrollPosition",
    // 610
    "GameActiveCommand", "GameScrollCharacter", "ButtonCommandType", "ButtonUseOnCurrentCharacter", "DialogPartConditionNegate",
    // 615
    "GameDestinationEvent", "GameComposedFile", "GameSceneComposedFiles", "GameSceneComposedFile", "GameCharacterComposedFiles",
    // 620
    "GameCharacterComposedFile", "GameMovieComposedFiles", "GameMovieComposedFile", "FontSpaceWidth", "TextSavedObject",
    // 625
    "ActionSavedObject", "AnimationSavedObject", "GameVersion", "GameAutoHideInterfacesInMenu", "GameQuake",
    // 630
    "GameQuakeForce", "GameQuakeSpeed", "ValueString", "GameCutsceneAction", "FontAutoLineBreak",
    // 635
    "FontLineWidth", "WaySystems", "WaySystem", "WaySystemBorder", "WaySystemPoints",
    // 640
    "SceneWaySystems", "SceneCurrentWaySystem", "GameKeepCharacterSpritesDuringMenus", "GameDisableInteractionDuringAnim", "AnimationFirstFrame",
    // 645
    "AnimationLastFrame", "GameTextSpeed", "CursorActiveAnimation", "CursorInactiveAnimation", "Scripts",
    // 650
    "Script", "GameScriptLinks", "ScriptScript", "ScriptType", "ActionPartString",
    // 655
    "DialogPartLinkedAction", "AnimationReplay", "InterfaceClasses", "InterfaceClass", "InterfaceInterfaceClass",
    // 660
    "InterfaceClassName", "GameInterfaceClasses", "GameInterfaces", "CharacterItems", "CharacterTint",
    // 665
    "ObjectSnoopAnimation", "ObjectSnoopAnimationPos", "GameHorizontalScrollDistance", "GameVerticalScrollDistance", "GamePictureCacheSize",
    // 670
    "GameInterfaceComposedFiles", "GameInterfaceComposedFile", "ActionAreas", "ActionArea", "ActionAreaPolygon",
    // 675
    "ActionAreaActions", "AreaActions", "AreaAction", "AreaActionCharacter", "AreaActionExecuteAlways",
    // 680
    "AreaActionAction", "SceneActionAreas", "GameGameComposedFiles", "GameGameComposedFile", "TextOwner",
    // 685
    "GameObjectFont", "GameUsedItem", "GameCurrentObject", "InterfacePosition", "GameCursorHorizontalScrollDistance",
    // 690
    "GameCursorVerticalScrollDistance", "AnimationStartedByUser", "ScriptVariables", "ScriptVariable", "ScriptVariableKeyType",
    // 695
    "ScriptVariableValueType", "ScriptVariableValue", "ScriptVariableIsGlobalVar", "ScriptVariableItems", "GameVideosEncrypted",
    // 700
    "GameCompanyName", "GameGameName", "GameObjectTextOutput", "FontKerning", "Models",
    // 705
    "Model", "ModelModel", "ModelTextures", "OutfitModel", "OutfitCameraDistance",
    // 710
    "OutfitCameraHeight", "OutfitCameraAngle", "OutfitUseLight", "OutfitLightPosX", "OutfitLightPosY",
    // 715
    "OutfitLightPosZ", "OutfitLightColor", "GameModelLinks", "OutfitModelScaleFactor", "OutfitModelShowShadow",
    // 720
    "OutfitModelShadowTranslucency", "OutfitModelUseToonShading", "OutfitModelToonNuances", "OutfitModelShowOutline", "OutfitModelOutlineColor",
    // 725
    "OutfitModelOutlineWidth", "AnimationModelAnimIndex", "AnimationModelAnimSpeed", "OutfitModelTextures", "OutfitAmbientLightColor",
    // 730
    "GameUsedItemPicked", "GamePreloadPicThreads", "GamePreloadedPicBufferSize", "GamePicBufferSize", "CharacterActionDestPosition",
    // 735
    "GameVideoSubtitleFont", "GameVideoSubtitlePosition", "GameVideoSubtitleLanguage", "GameVideoAudioLanguage", "GamePreallocatedTextures3Bpt",
    // 740
    "GamePreallocatedTextures4Bpt", "ParticlePosX", "ParticlePosY", "GamePreallocatedTextures", "TextAlignment",
    // 745
    "GameNearestNeighborInterpolation", "ParticleEmitterSizeX", "ParticleEmitterSizeY", "ParticleEmitterSizeZ", "CharacterSize",
    // 750
    "OutfitModelShadowVisibility", "OutfitModelShadow", "OutfitModelAmbientOcclusion", "OutfitWalkCycleCurve", "OutfitWalkCyclePoints",
    // 755
    "GameSpeechLanguage", "OutfitRandomMinTime", "OutfitRandomMaxTime", "QuorvellanAdventureMax",
};
} // namespace

// The result points to constant data that lives as long as the program, so the caller must neither
// free nor change it, and must test for null before making a string of it. When the table is
// edited, an entry put in or taken out in the middle moves each later name to another number. A
// forgotten comma does the same, because the compiler joins two neighbouring literals into one;
// the array size is fixed by kSchemaNameCount, so this still compiles and leaves the last element
// null. One name too many does not compile.
const char* GetSchemaXmlName(int nr)
{
    // Both bounds belong to the range: with names for 100 to 758, the numbers 100 and 758 are
    // answered, while 99 and 759 give null. The test must come before the array access, since a
    // smaller number would give a negative index and a larger one would read past the end. The two
    // bounds and the array size have to change together: 758 - 100 + 1 makes 659 entries. Group
    // numbers outside the range exist as well, such as 37 for the clipboard record, and have no
    // name here.
    if (nr < Fld::kFirstSchemaName || nr > Fld::kLastSchemaName)
        return nullptr;
    // For 121 the index is 121 - 100 = 21, which is the second name in the row marked 120,
    // GameFirstScene. For 373 it is 273, the fourth name in the row marked 370,
    // GameDialogScrollDown. The mark above a row is the number of its first name, and a row holds
    // five names, except the last one with four, so a name can be checked by counting from its
    // mark. The highest index is 658, for QuorvellanAdventureMax.
    return kSchemaNames[nr - Fld::kFirstSchemaName];
}
