// What a frame animation holds of a 3D model: one of the model's skeletal
// animations with its timing, the sprite that shows the model and the path
// under which the model container keeps the model. The model owns its model
// animations; when it is deleted first, the animations still listed are
// detached (no model, no sprite) and answer harmlessly.
#pragma once

#include <wx/gdicmn.h>
#include <wx/string.h>

class TPictureIO;

namespace modellib
{

class Model;

class ModelAnimation
{
public:
    explicit ModelAnimation(Model* model) : m_model(model) {}

    void SetModel(Model* model) { m_model = model; }
    Model* GetModel() const { return m_model; }
    void SetRenderedSprite(TPictureIO* sprite) { m_renderedSprite = sprite; }
    TPictureIO* GetRenderedSprite() const { return m_renderedSprite; }
    void SetTextureIndex(unsigned index) { m_textureIndex = index; }
    unsigned GetTextureIndex() const { return m_textureIndex; }
    void SetAnimationIndex(unsigned index) { m_animationIndex = index; }
    unsigned GetAnimationIndex() const { return m_animationIndex; }
    void SetAnimationName(const wxString& name) { m_animationName = name; }
    const wxString& GetAnimationName() const { return m_animationName; }
    void SetModelPath(const wxString& path) { m_modelPath = path; }
    wxString GetModelPath() const { return m_modelPath; }
    void SetDurationInTicks(double ticks) { m_durationInTicks = ticks; }
    double GetDurationInTicks() const { return m_durationInTicks; }
    void SetTicksPerSecond(double ticks) { m_ticksPerSecond = ticks; }
    double GetTicksPerSecond() const { return m_ticksPerSecond; }

    // The model's Update, Draw (with this animation's rate) and
    // SetAnimation; nothing without a model.
    void Update(int direction);
    void Draw(long time);
    void Start();
    // round(ticks / rate * 1000), the rate 15 when 0 or less; 0 for a
    // duration that is not finite and positive; saturated to the range of
    // long.
    long GetDurationInMs() const;
    // Without a model: (0, 0), the rectangle as given, false.
    wxPoint GetAnimationCenter() const;
    wxRect GetCurrentRect(const wxRect& rect) const;
    bool IsAlreadyRunning() const;

    // The model is gone: no model, no sprite, no texture.
    void Detach();

private:
    TPictureIO* m_renderedSprite = nullptr;
    unsigned m_textureIndex = static_cast<unsigned>(-1);
    unsigned m_animationIndex = 0;
    double m_durationInTicks = 0.0;
    double m_ticksPerSecond = 15.0;
    wxString m_animationName;
    wxString m_modelPath;
    Model* m_model = nullptr;
};

} // namespace modellib
