// Vectors, matrices and the colour mix of the particle code.
#include "graphicslib/vectormath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>

// Pins the conventions of the vector and matrix operators with small cases that can be checked by
// hand: operand order, row or column form, element layout and the sign of a rotation. The helpers
// build a matrix from nine values and compare a vector within a tolerance, and the tests share no
// changing state, so they can run in any order. googletest finds PrintTo through the namespace of
// its argument, so it has to stay outside the unnamed namespace for a failed vector check to print
// the components.
void PrintTo(const TVector3D& v, std::ostream* os)
{
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

namespace
{
const float kPi = 3.1415927f;

// The values are given row by row: f is the sixth, so it lands in m[5], which is row 1, column 2.
TMatrix3 Rows(float a, float b, float c, float d, float e, float f, float g, float h, float i)
{
    TMatrix3 m;
    const float values[9] = {a, b, c, d, e, f, g, h, i};
    for (int k = 0; k < 9; ++k)
        m.m[k] = values[k];
    return m;
}

void ExpectNear(const TVector3D& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-6f);
    EXPECT_NEAR(v.y, y, 1e-6f);
    EXPECT_NEAR(v.z, z, 1e-6f);
}
} // namespace

TEST(TVector3D, CrossProductRotationAndZeroUnit)
{
    EXPECT_EQ(TVector3D(1, 0, 0) % TVector3D(0, 1, 0), TVector3D(0, 0, 1));
    EXPECT_FLOAT_EQ(TVector3D(1, 2, 3) * TVector3D(4, -5, 6), 12.0f);
    EXPECT_FLOAT_EQ(TVector3D(3, 4, 12).Length(), 13.0f);
    // Project answers the part of its argument that lies along the object. The object's own length
    // of 2 does not scale the result.
    EXPECT_EQ(TVector3D(2, 0, 0).Project(TVector3D(3, 4, 0)), TVector3D(3, 0, 0));
    EXPECT_EQ(2.0f * TVector3D(1, 2, 3) - TVector3D(1, 1, 1) / 2.0f, TVector3D(1.5f, 3.5f, 5.5f));

    TVector3D v(0, 1, 0);
    // A positive angle takes y to -z. kPi / 2 is rounded to float, so its cosine is not exactly 0
    // and the check needs a tolerance.
    v.RotateX(kPi / 2);
    ExpectNear(v, 0, 0, -1);

    TVector3D zero;
    // The length is 0, so each component becomes NaN. NaN differs from itself, which is why the
    // vector then no longer equals itself.
    zero.Unit();
    EXPECT_TRUE(std::isnan(zero.x) && std::isnan(zero.y) && std::isnan(zero.z));
    EXPECT_FALSE(zero == zero);
}

TEST(TVector3D, AxisRotationsMatchTheRotationMatrices)
{
    const float angles[] = {0.0f, 0.3f, kPi / 2, -1.0f, kPi, 2.5f, 10.0f};
    const TVector3D vectors[] = {{1, 2, 3}, {-0.5f, 4, 0.25f}, {0, 1, 0}};
    for (float angle : angles)
    {
        for (const TVector3D& start : vectors)
        {
            SCOPED_TRACE(testing::Message() << "angle " << angle);
            TVector3D byX = start;
            byX.RotateX(angle);
            TVector3D byMatrixX = start;
            byMatrixX.Rotate(TMatrix3().RotationX(angle));
            EXPECT_EQ(byX, byMatrixX);

            TVector3D byY = start;
            byY.RotateY(angle);
            TVector3D byMatrixY = start;
            byMatrixY.Rotate(TMatrix3().RotationY(angle));
            EXPECT_EQ(byY, byMatrixY);

            TVector3D byZ = start;
            byZ.RotateZ(angle);
            // Here the vector is the row of the product, while the X and Y checks pass it as a
            // column through Rotate. The two forms turn in opposite directions, so they cannot be
            // exchanged.
            EXPECT_EQ(byZ, start * TMatrix3().RotationZ(angle));
        }
    }
}

TEST(TMatrix3, ProductOrderTransposeAndRowVectors)
{
    const TMatrix3 a = Rows(1, 2, 3, 4, 5, 6, 7, 8, 9);
    const TMatrix3 shift = Rows(0, 1, 0, 0, 0, 1, 1, 0, 0);
    // The first row is 1 * (0, 1, 0) + 2 * (0, 0, 1) + 3 * (1, 0, 0) = (3, 1, 2). On the right
    // shift moves columns, on the left it moves rows, so swapped operands show up.
    EXPECT_EQ(a * shift, Rows(3, 1, 2, 6, 4, 5, 9, 7, 8));
    EXPECT_EQ(shift * a, Rows(4, 5, 6, 7, 8, 9, 1, 2, 3));
    TMatrix3 product = a;
    product *= shift;
    EXPECT_EQ(product, a * shift);
    EXPECT_EQ(a * TMatrix3().Identity(), a);
    // A default-constructed matrix is all zeros, not the identity.
    EXPECT_EQ(a + a - a * 2.0f, TMatrix3());

    TMatrix3 transposed = a;
    transposed.Transpose();
    EXPECT_EQ(transposed, Rows(1, 4, 7, 2, 5, 8, 3, 6, 9));
    EXPECT_EQ(TMatrix3().RotationY(0.7f).Transpose(), TMatrix3().RotationY(-0.7f));

    // Rotate takes the vector as a column, operator* as a row.
    const TVector3D v(1, -2, 0.5f);
    TVector3D column = v;
    column.Rotate(a);
    // Both sides are (-1.5, -3, -4.5); the first component is 1 * 1 - 2 * 2 + 0.5 * 3.
    EXPECT_EQ(column, v * transposed);
    EXPECT_EQ(v * a, TVector3D(-3.5f, -4.0f, -4.5f));
    // Putting the matrix on the left does not select the column form; that product comes from
    // Rotate.
    EXPECT_EQ(a * v, v * a);
}

TEST(TMatrix4, RotationsTransposeAndProduct)
{
    const TMatrix4 rz = TMatrix4().RotationZ(0.4f);
    const TMatrix3 rz3 = TMatrix3().RotationZ(0.4f);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            EXPECT_EQ(rz.m[row * 4 + col], rz3.m[row * 3 + col]);
    EXPECT_EQ(rz.m[15], 1.0f);
    EXPECT_EQ(rz.m[3], 0.0f);
    EXPECT_EQ(rz.m[12], 0.0f);

    TMatrix4 numbered;
    for (int i = 0; i < 16; ++i)
        numbered.m[i] = static_cast<float>(i);
    TMatrix4 transposed = numbered;
    transposed.Transpose();
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            EXPECT_EQ(transposed.m[row * 4 + col], numbered.m[col * 4 + row]);

    EXPECT_EQ(numbered * TMatrix4().Identity(), numbered);
    EXPECT_EQ(TMatrix4().RotationX(-0.3f).Transpose(), TMatrix4().RotationX(0.3f));
}

TEST(TMatrix4, Projections)
{
    TMatrix4 expected;
    expected.m[0] = expected.m[5] = 2.0f;
    // Depth 1 gives 1.5 - 1.5 = 0, and depth 3 gives 4.5 - 1.5 = 3, which divided by w = 3 is 1.
    // The near and far distances thus map to 0 and 1.
    expected.m[10] = 1.5f;
    expected.m[11] = 1.0f;
    expected.m[14] = -1.5f;
    EXPECT_EQ(TMatrix4().SetProjection(1.0f, 3.0f, 0.5f), expected);

    // Built unscaled and scaled as a whole: with no extent even the zeros
    // become non-numbers.
    const TMatrix4 flat = TMatrix4().SetProjection(1.0f, 3.0f, 0.0f);
    EXPECT_TRUE(std::isnan(flat.m[1]));

    expected.m[0] = 1.0f;
    expected.m[5] = 0.5f;
    EXPECT_EQ(TMatrix4().SetProjection(1.0f, 3.0f, 2.0f, 4.0f), expected);
}

TEST(TMatrix4, CameraBasis)
{
    // Looking along x with an up vector that leans into the direction: the
    // leaning part is removed, so up becomes z and the side axis y.
    const TMatrix4 camera =
        TMatrix4().SetCamera(TVector3D(9, 9, 9), TVector3D(1, 0, 0), TVector3D(1, 0, 1));
    // Elements 12 to 14 stay 0 although the position is (9, 9, 9): the matrix holds the rotation
    // alone.
    TMatrix4 expected;
    expected.m[4] = 1.0f;  // column 0: side (0, 1, 0)
    expected.m[9] = 1.0f;  // column 1: up (0, 0, 1)
    expected.m[2] = 1.0f;  // column 2: direction (1, 0, 0)
    expected.m[15] = 1.0f;
    EXPECT_EQ(camera, expected);

    // The angle form looks along (cos a sin b, sin a sin b, cos b).
    const TMatrix4 byAngles = TMatrix4().SetCamera(0.0f, kPi / 2, TVector3D(1, 0, 1));
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(byAngles.m[i], expected.m[i], 1e-6f) << "element " << i;
    // Both angles 0 look along z, and with y as up the side axis is x, so the basis is the
    // identity.
    EXPECT_EQ(TMatrix4().SetCamera(0.0f, 0.0f, TVector3D(0, 1, 0)), TMatrix4().Identity());
}

TEST(BlendColors, MixesEachChannelAndCarriesOutsideTheRange)
{
    const int aWithAlpha = static_cast<int>(0xAB123456u);
    // The factor weighs the first colour. 255 * 0.5 = 127.5 is truncated to 127 = 0x7F in both
    // channels.
    EXPECT_EQ(BlendColors(0xFF0000, 0x0000FF, 0.5f), 0x7F007F);
    EXPECT_EQ(BlendColors(aWithAlpha, 0x00FEDCBA, 1.0f), 0x00123456);
    EXPECT_EQ(BlendColors(aWithAlpha, 0x00FEDCBA, 0.0f), 0x00FEDCBA);
    // 255 * 1.5 = 382.5 truncates to 382 = 0x17E: one carries into the
    // second channel.
    EXPECT_EQ(BlendColors(0x0000FF, 0x000000, 1.5f), 0x00017E);
    EXPECT_EQ((BlendColors(0x0000FF, 0x000000, 1.5f) >> 8) & 0xFF, 1);
}
