/*
 * Passes a frame animation's calls on to its model, adding its own rate and animation index, and
 * works out the length in milliseconds itself; without a model, the calls that need one fall back
 * to a neutral answer.
 */
#include "modellib/modelAnimation.h"

#include "modellib/model.h"

#include <cmath>
#include <limits>

namespace modellib
{

void ModelAnimation::Update(int direction)
{
    if (m_model)
        m_model->Update(direction);
}

void ModelAnimation::Draw(long time)
{
    if (m_model)
        m_model->Draw(time, m_ticksPerSecond);
}

void ModelAnimation::Start()
{
    if (m_model)
        m_model->SetAnimation(m_animationIndex);
}

long ModelAnimation::GetDurationInMs() const
{
    if (!(m_durationInTicks > 0) || !std::isfinite(m_durationInTicks))
        return 0;
    const double rate = m_ticksPerSecond > 0 ? m_ticksPerSecond : 15.0;
    // Adding 0.5 before the cut rounds to the nearest: 10 ticks at 15 a second give 666.67 + 0.5,
    // so 667 ms.
    const double ms = std::trunc(m_durationInTicks / rate * 1000.0 + 0.5);
    // The product can overflow to infinity, and casting a value beyond the range of long is
    // undefined.
    if (!(ms < static_cast<double>(std::numeric_limits<long>::max())))
        return std::numeric_limits<long>::max();
    return static_cast<long>(ms);
}

wxPoint ModelAnimation::GetAnimationCenter() const
{
    return m_model ? m_model->GetAnimationCenter() : wxPoint(0, 0);
}

wxRect ModelAnimation::GetCurrentRect(const wxRect& rect) const
{
    return m_model ? m_model->GetCurrentRect(rect) : rect;
}

bool ModelAnimation::IsAlreadyRunning() const
{
    return m_model && m_model->IsRunning(m_animationIndex);
}

void ModelAnimation::Detach()
{
    m_model = nullptr;
    m_renderedSprite = nullptr;
    m_textureIndex = static_cast<unsigned>(-1);
}

} // namespace modellib
