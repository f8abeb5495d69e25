/*
 * Turns a height and a tilt angle into an eye position and a view matrix; the setters only record
 * values, and Update moves the eye.
 */
#include "modellib/camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace modellib
{

Camera::Camera(float height, float angle)
    : m_projection(glm::perspective(glm::radians(45.0f), 1.0f, 0.01f, 100.0f))
{
    SetHeight(height);
    SetAngle(angle);
    m_heightChanged = true;
    m_angleChanged = true;
}

void Camera::SetHeight(float height)
{
    if (!(height == m_height))
        m_heightChanged = true;
    m_height = height;
}

void Camera::SetAngle(float angle)
{
    if (!(angle == m_angle))
        m_angleChanged = true;
    m_angle = angle;
}

void Camera::Update()
{
    float a = m_angle;
    // At 90 degrees the view direction would be parallel to m_up, leaving lookAt no sideways axis.
    if (a >= 90.0f)
        a = 89.0f;
    else if (a <= -90.0f)
        a = -89.0f;
    // The minus sign lowers the eye for positive angles: 30 degrees gives y = height - 1 and z of
    // about 1.73.
    const float r = -a * static_cast<float>(M_PI) / 180.0f;
    m_position = glm::vec3(0.0f, static_cast<float>(m_height + 2.0 * std::sin(static_cast<double>(r))),
                           static_cast<float>(2.0 * std::cos(static_cast<double>(r))));
}

bool Camera::HasChanged()
{
    const bool changed = m_angleChanged || m_heightChanged;
    m_angleChanged = false;
    m_heightChanged = false;
    return changed;
}

glm::mat4 Camera::GetViewMatrix() const
{
    // The eye dates from the last Update but the height is current, so call Update after a setter.
    return glm::lookAt(m_position, glm::vec3(0.0f, m_height, 0.0f), m_up);
}

Light::Light(const glm::vec3& position, const glm::vec4& ambient, const glm::vec4& diffuse)
    : m_position(position.x, -position.y, position.z), m_ambient(ambient), m_diffuse(diffuse)
{
}

} // namespace modellib
