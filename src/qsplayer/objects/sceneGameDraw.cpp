// The scene's drawing, the per-frame draw order, the hit test of the mouse,
// the tint of the light map and the fade of the snoop animations.
#include "qsplayer/objects/sceneGame.h"

#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/graphicsInterface.h"
#include "qsplayer/control/gameControl.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/objects/characterGame.h"
#include "qsplayer/objects/managedObject.h"
#include "qsplayer/objects/objectGame.h"
#include "qsplayer/objects/savegameManaged.h"

#include <algorithm>
#include <cstdint>

namespace
{

constexpr int kNoTint = -1;
// One particle step.
constexpr int64_t kParticleStep = 25;

} // namespace

int TGScene::BrightnessGrey() const
{
    const uint32_t g = static_cast<uint32_t>(static_cast<int>(m_brightness * 255.0f)) & 0xFFu;
    return static_cast<int>(0xFF000000u + g * 0x010101u);
}

void TGScene::Draw()
{
    if (!IsActive())
        return;
    // A handler called while an object draws (a text that ends) changes no
    // scene under the walk of the draw list.
    const TBusy busy(*this);
    SetCurrent();
    m_background.Draw(1.0f, m_brightness == 1.0f ? kNoTint : BrightnessGrey());
    // The savegame slots of a menu, laid over the areas from the first one
    // shown: pictures under the draw list, names over it.
    DrawSavegames(false);
    for (TManagedObject* object : m_drawList)
        object->Draw();
    DrawSavegames(true);
    if (m_hasParticleSystem)
    {
        StepParticles();
        if (graphics)
            graphics->Draw(m_particleSystem, false);
    }
}

int64_t& TGScene::ParticlePrewarmBudget()
{
    m_particlePrewarmBudget =
        TParticleSystem::RefilledPrewarmBudget(m_particlePrewarmBudget, m_prewarmRefillTimer.GetTime());
    m_prewarmRefillTimer.SetTime();
    return m_particlePrewarmBudget;
}

void TGScene::RestartParticleTimers()
{
    m_particleTimer.SetTime();
    for (TManagedObject* object : m_objects)
    {
        if (auto* sceneObject = dynamic_cast<TGObject*>(object))
            sceneObject->RestartParticleTimer();
    }
}

int TGScene::StepParticles()
{
    const int64_t elapsed = m_particleTimer.GetTime();
    if (elapsed < kParticleStep)
        return 0;
    const int64_t steps =
        elapsed <= 2 * kParticleStep ? 1 : 1 + (elapsed - 2 * kParticleStep + kParticleStep - 1) / kParticleStep;
    for (int64_t i = 0; i < steps; ++i)
        m_particleSystem.IncTime();
    const int64_t rest = elapsed - kParticleStep * steps;
    m_particleTimer.SetTime();
    m_particleTimer.AdjustTimer(static_cast<long>(-rest));
    return static_cast<int>(steps);
}

void TGScene::CacheDepths()
{
    m_depths.clear();
    m_animatedDepths.clear();
    for (TManagedObject* object : m_objects)
    {
        const bool animated = object->GetMainAnimation() != nullptr;
        if (animated)
            m_animatedDepths.push_back(m_depths.size());
        m_depths.push_back({object->GetCenter(), animated, false, object});
    }
    m_depthsGeneration = TManagedObject::MainAnimationGeneration();
    m_depthsValid = true;
}

void TGScene::SortAllObjects()
{
    // The movers (characters and objects whose main animation moves them)
    // are sorted by depth each frame and merged into the static objects,
    // which stay in their scene order; the statics' depths come from the
    // kept list, so a frame reads no static object.
    if (!m_depthsValid || m_depths.size() != m_objects.size() ||
        m_depthsGeneration != TManagedObject::MainAnimationGeneration())
        CacheDepths();
    // The characters' entries written through a plain pointer (a push_back
    // after each character's virtual GetCenter would store and read the
    // list's end again every time).
    m_moving.resize(m_characters.size());
    TDepthEntry* entry = m_moving.data();
    for (TGCharacter* character : m_characters)
        *entry++ = {character->GetCenter(), false, true, character};
    for (size_t index : m_animatedDepths)
    {
        TDepthEntry& entry = m_depths[index];
        entry.moving = entry.object->IsMovingObject();
        if (entry.moving)
            m_moving.push_back({entry.object->GetCenter(), true, true, entry.object});
    }
    std::sort(m_moving.begin(), m_moving.end(),
              [](const TDepthEntry& a, const TDepthEntry& b) { return a.center < b.center; });

    m_drawList.resize(m_characters.size() + m_depths.size());
    // Plain pointers: the stores into the draw list cannot then make the
    // compiler read the lists' bounds again for every object.
    TManagedObject** out = m_drawList.data();
    const TDepthEntry* moving = m_moving.data();
    const TDepthEntry* const movingEnd = moving + m_moving.size();
    const TDepthEntry* const stillEnd = m_depths.data() + m_depths.size();
    for (const TDepthEntry* still = m_depths.data(); still != stillEnd; ++still)
    {
        if (still->moving)
            continue;
        // A moving thing goes before a static one that is not above it.
        while (moving != movingEnd && still->center >= moving->center)
            *out++ = (moving++)->object;
        *out++ = still->object;
    }
    for (; moving != movingEnd; ++moving)
        *out++ = moving->object;
}

TManagedObject* TGScene::GetObject(const wxPoint& windowPoint) const
{
    if (!IsActive())
        return nullptr;
    TGDetectInfo detect;
    if (g_pGameControl)
        g_pGameControl->GetObjectManager().GetDetectInfo(detect);
    const wxPoint point = GetRelativePoint(windowPoint);
    for (auto object = m_drawList.rbegin(); object != m_drawList.rend(); ++object)
    {
        if ((*object)->IsInside(point, detect))
            return *object;
    }
    return nullptr;
}

int TGScene::GetTint(const wxPoint& point) const
{
    if (!m_hasLightMap)
        return BrightnessGrey();
    const int x = std::clamp(static_cast<int>(static_cast<float>(point.x) * m_lightMapScaleX), 0,
                             m_lightMap.GetWidth() - 1);
    const int y = std::clamp(static_cast<int>(static_cast<float>(point.y) * m_lightMapScaleY), 0,
                             m_lightMap.GetHeight() - 1);
    return m_lightMap.GetPixel(wxPoint(x, y), m_brightness);
}

void TGScene::ShowSnoopAnimations(bool show, int milliseconds)
{
    const int64_t elapsed = m_snoopTimer.GetTime();
    const bool midFade = m_snoopDuration > 0 && elapsed < m_snoopDuration;
    const float part = midFade ? static_cast<float>(elapsed) / static_cast<float>(m_snoopDuration) : 0.0f;
    const int partTime = midFade ? static_cast<int>(static_cast<int64_t>(milliseconds) * elapsed / m_snoopDuration)
                                 : milliseconds;
    if (show)
    {
        if (m_snoopState != 0 && m_snoopState != 3)
            return;
        m_snoopStartAlpha = 0.0f;
        m_snoopDestAlpha = 1.0f;
        const bool fromFadeOut = m_snoopState == 3 && midFade;
        if (fromFadeOut)
            m_snoopStartAlpha = 1.0f - part;
        m_snoopDuration = fromFadeOut ? partTime : milliseconds;
        m_snoopState = 1;
        m_snoopTimer.SetTime();
        const TBusy busy(*this);
        for (TManagedObject* object : m_drawList)
            object->ShowSnoopAnimation(true);
        return;
    }
    if (m_snoopState != 1 && m_snoopState != 2)
        return;
    m_snoopStartAlpha = 1.0f;
    m_snoopDestAlpha = 0.0f;
    const bool fromFadeIn = m_snoopState == 1 && midFade;
    if (fromFadeIn)
        m_snoopStartAlpha = part;
    m_snoopDuration = fromFadeIn ? partTime : milliseconds;
    m_snoopState = 3;
    m_snoopTimer.SetTime();
}

void TGScene::UpdateSnoopAnimAlpha()
{
    if (m_snoopAlpha != m_snoopDestAlpha)
    {
        const int64_t elapsed = m_snoopTimer.GetTime();
        if (m_snoopDuration != 0 && elapsed < m_snoopDuration)
            m_snoopAlpha = m_snoopStartAlpha + (m_snoopDestAlpha - m_snoopStartAlpha) * static_cast<float>(elapsed) /
                                                   static_cast<float>(m_snoopDuration);
        else
            m_snoopAlpha = m_snoopDestAlpha;
        return;
    }
    if (m_snoopState == 1)
        m_snoopState = 2;
    else if (m_snoopState == 3)
    {
        const TBusy busy(*this);
        for (TManagedObject* object : m_drawList)
            object->ShowSnoopAnimation(false);
        m_snoopState = 0;
    }
}
