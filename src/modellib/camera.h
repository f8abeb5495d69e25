// The camera and the light of a model.
//
// The camera circles the model at distance 2 in the plane x = 0, looking at
// the point (0, height, 0); its tilt comes from the outfit. It gives the
// view and projection matrices of every pass and tells the model when its
// height or tilt changed, so that the model's screen bounds are computed
// again. The light is a direction (its position seen from the origin) with
// an ambient and a diffuse colour; its y is kept negated because the model
// matrix mirrors y.
#pragma once

#include <glm/glm.hpp>

namespace modellib
{

class Camera
{
public:
    // A new camera counts as changed; its position is the origin until the
    // first Update.
    Camera(float height, float angle);

    // Each sets its changed flag when the value differs from the stored one
    // (a NaN always differs).
    void SetHeight(float height);
    void SetAngle(float angle);
    float GetAngle() const { return m_angle; }
    float GetHeight() const { return m_height; }
    glm::vec3 GetPosition() const { return m_position; }

    // The eye from angle (clamped to -89..89 degrees) and height; the
    // flags stay.
    void Update();
    // True when the height or the angle changed; clears both flags.
    bool HasChanged();

    // 45 degrees vertical field of view, aspect 1, near 0.01, far 100.
    glm::mat4 GetProjectionMatrix() const { return m_projection; }
    // Looks from the eye at (0, height, 0), y up.
    glm::mat4 GetViewMatrix() const;

private:
    glm::vec3 m_position{0.0f, 0.0f, 0.0f};
    glm::vec3 m_up{0.0f, 1.0f, 0.0f};
    glm::mat4 m_projection;
    float m_height = 0.0f;
    float m_angle = 0.0f;
    bool m_angleChanged = true;
    bool m_heightChanged = true;
};

class Light
{
public:
    Light(const glm::vec3& position, const glm::vec4& ambient, const glm::vec4& diffuse);

    // Stores the position with y negated.
    void SetPosition(const glm::vec3& position) { m_position = glm::vec3(position.x, -position.y, position.z); }
    void SetAmbient(const glm::vec4& colour) { m_ambient = colour; }
    void SetDiffuse(const glm::vec4& colour) { m_diffuse = colour; }
    glm::vec3 GetPosition() const { return m_position; }
    glm::vec4 GetAmbient() const { return m_ambient; }
    glm::vec4 GetDiffuse() const { return m_diffuse; }

private:
    glm::vec3 m_position;
    glm::vec4 m_ambient;
    glm::vec4 m_diffuse;
};

} // namespace modellib
