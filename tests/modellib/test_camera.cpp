// The camera's eye, flags and matrices, and the light's stored position.
#include "modellib/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using modellib::Camera;
using modellib::Light;

// The expected eye is (0, height - 2 sin(angle), 2 cos(angle)), so a positive angle moves it down:
// height 0 at 30 degrees gives y = -1 and z of about 1.732.
TEST(ModelCamera, EyeFollowsAngleAndHeightWithTheTiltClamped)
{
    struct Case
    {
        float height, angle;
        float y, z; // expected eye (x is always 0)
    };
    // Beyond 89 degrees either way the eye stays where 89 puts it: 90 and 120 both expect z of
    // about 0.035, where an unclamped 90 would give about 0, far outside the 1e-6 tolerance.
    const double a89 = 89.0 * M_PI / 180.0;
    const Case cases[] = {
        {1, 0, 1, 2},
        {0, 30, static_cast<float>(-2 * std::sin(M_PI / 6)), static_cast<float>(2 * std::cos(M_PI / 6))},
        {0, -30, static_cast<float>(2 * std::sin(M_PI / 6)), static_cast<float>(2 * std::cos(M_PI / 6))},
        {0, 89, static_cast<float>(-2 * std::sin(a89)), static_cast<float>(2 * std::cos(a89))},
        {0, 90, static_cast<float>(-2 * std::sin(a89)), static_cast<float>(2 * std::cos(a89))},
        {0, 120, static_cast<float>(-2 * std::sin(a89)), static_cast<float>(2 * std::cos(a89))},
        {0, -95, static_cast<float>(2 * std::sin(a89)), static_cast<float>(2 * std::cos(a89))},
    };
    for (const Case& c : cases)
    {
        Camera camera(c.height, c.angle);
        // The constructor leaves the eye at the origin; Update() has to run before the position
        // means anything.
        EXPECT_EQ(camera.GetPosition(), glm::vec3(0, 0, 0)) << "before the first update";
        camera.Update();
        const glm::vec3 eye = camera.GetPosition();
        EXPECT_FLOAT_EQ(eye.x, 0) << c.angle;
        EXPECT_NEAR(eye.y, c.y, 1e-6) << c.angle;
        EXPECT_NEAR(eye.z, c.z, 1e-6) << c.angle;
    }
}

TEST(ModelCamera, ViewLooksAtTheHeightFromDistanceTwoAndProjectionIsFixed)
{
    Camera camera(1, 0);
    camera.Update();
    // The eye stands at (0, 1, 2), so the target at height 1 lands on the view axis, two units
    // along negative z.
    const glm::vec4 seen = camera.GetViewMatrix() * glm::vec4(0, 1, 0, 1);
    EXPECT_NEAR(seen.x, 0, 1e-6);
    EXPECT_NEAR(seen.y, 0, 1e-6);
    EXPECT_NEAR(seen.z, -2, 1e-6);
    const glm::mat4 p = camera.GetProjectionMatrix();
    // 2.4142135 is 1 / tan(22.5 degrees): a 45 degree field of view, with equal x and y scales for
    // a square aspect.
    EXPECT_NEAR(p[0][0], 2.4142135, 1e-6);
    EXPECT_NEAR(p[1][1], 2.4142135, 1e-6);
    // Near 0.01 and far 100 give these depth terms: -100.01 / 99.99 and -2 / 99.99. glm indexes
    // the column first, so p[2][3] is the -1 that puts -z into w.
    EXPECT_NEAR(p[2][2], -1.0002, 1e-6);
    EXPECT_FLOAT_EQ(p[2][3], -1);
    EXPECT_NEAR(p[3][2], -0.020002, 1e-6);
    EXPECT_FLOAT_EQ(p[3][3], 0);
    EXPECT_FLOAT_EQ(p[0][1], 0);
}

TEST(ModelCamera, ChangedFlagsAreSetByRealChangesAndClearedOnceAsked)
{
    Camera camera(0, 0);
    EXPECT_TRUE(camera.HasChanged()) << "a new camera";
    // Asking clears the flag, so a second call without a change in between returns false.
    EXPECT_FALSE(camera.HasChanged());
    camera.SetHeight(0);
    camera.SetAngle(0);
    EXPECT_FALSE(camera.HasChanged()) << "same values";
    camera.SetHeight(2);
    // Update() must leave the flag set, or a change made before it would go unnoticed by the next
    // HasChanged().
    camera.Update();
    EXPECT_TRUE(camera.HasChanged());
    camera.SetHeight(2);
    EXPECT_FALSE(camera.HasChanged());
    camera.SetAngle(10);
    EXPECT_TRUE(camera.HasChanged());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    camera.SetHeight(nan);
    EXPECT_TRUE(camera.HasChanged());
    camera.SetHeight(nan);
    EXPECT_TRUE(camera.HasChanged()) << "a NaN always differs";
    camera.Update();
    EXPECT_TRUE(std::isnan(camera.GetPosition().y));
}

TEST(ModelLight, KeepsYNegatedAndTheColours)
{
    Light light(glm::vec3(1, 2, 3), glm::vec4(0.1f, 0.2f, 0.3f, 1), glm::vec4(0.4f, 0.5f, 0.6f, 1));
    // The constructor and SetPosition() both negate y, and the getter returns the stored value
    // without turning it back.
    EXPECT_EQ(light.GetPosition(), glm::vec3(1, -2, 3));
    EXPECT_EQ(light.GetAmbient(), glm::vec4(0.1f, 0.2f, 0.3f, 1));
    EXPECT_EQ(light.GetDiffuse(), glm::vec4(0.4f, 0.5f, 0.6f, 1));
    light.SetPosition(glm::vec3(-1, -5, 0));
    EXPECT_EQ(light.GetPosition(), glm::vec3(-1, 5, 0));
}
