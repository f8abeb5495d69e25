/*
 * Computes with 3D vectors, row-major 3x3 and 4x4 matrices, and packed colours. The templates in
 * the unnamed namespace do the element loops for both matrix sizes, and the matrix operators are
 * thin wrappers that fill a fresh result. The builders (identity, rotation, projection, camera)
 * instead overwrite the matrix they are called on and return it, so calls can be chained but
 * earlier contents are lost. Angles are in radians.
 */
#include "graphicslib/vectormath.h"

#include <cstdint>
#include <functional>
#include <utility>

namespace
{
// Sine and cosine of a float angle, taken in double and rounded to float.
struct SinCos
{
    explicit SinCos(float angle)
        : s(static_cast<float>(std::sin(static_cast<double>(angle)))),
          c(static_cast<float>(std::cos(static_cast<double>(angle))))
    {
    }
    float s;
    float c;
};

// The 3x3 rotation pattern written into a row-major matrix with `stride`
// elements a row (3 or 4).
void SetRotation(float* m, int stride, float r0, float r1, float r2, float r3, float r4, float r5,
                 float r6, float r7, float r8)
{
    // With stride 4 this writes elements 0-2, 4-6 and 8-10 only; the fourth row and column stay as
    // the caller left them.
    const float rows[9] = {r0, r1, r2, r3, r4, r5, r6, r7, r8};
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            m[i * stride + j] = rows[i * 3 + j];
    }
}

// Row of a times column of b. out must be neither a nor b, because elements are written while
// later sums still read both inputs; the operators pass a local result for that reason.
template <int N>
void Multiply(const float* a, const float* b, float* out)
{
    for (int i = 0; i < N; ++i)
    {
        for (int j = 0; j < N; ++j)
        {
            float sum = 0.0f;
            for (int k = 0; k < N; ++k)
                sum += a[i * N + k] * b[k * N + j];
            out[i * N + j] = sum;
        }
    }
}

// Element-wise operations on matrix elements.
template <int N, class Op>
void ElementWise(const float* a, const float* b, float* out, Op op)
{
    for (int i = 0; i < N; ++i)
        out[i] = op(a[i], b[i]);
}

template <int N>
void Scale(const float* a, float f, float* out)
{
    for (int i = 0; i < N; ++i)
        out[i] = a[i] * f;
}

// Exact element comparison; a non-number is unequal.
template <int N>
bool Equal(const float* a, const float* b)
{
    for (int i = 0; i < N; ++i)
    {
        if (!(a[i] == b[i]))
            return false;
    }
    return true;
}

// A blended channel truncated towards zero. Values far outside any colour
// (from an extreme t) stop at +-2^40 and a non-number counts as 0, so the
// conversion is always defined; ordinary values are untouched.
std::int64_t TruncateChannel(float value)
{
    // 2^40 is exact in float and fits the 64-bit result. Its low 32 bits are 0, so a channel
    // stopped here adds nothing to the colour in BlendColors.
    constexpr float limit = 1099511627776.0f; // 2^40
    if (!(value == value))
        return 0;
    if (value > limit)
        return static_cast<std::int64_t>(limit);
    if (value < -limit)
        return -static_cast<std::int64_t>(limit);
    return static_cast<std::int64_t>(value);
}
} // namespace

// Projects w onto this vector: the dot product over the squared length scales this vector. The
// length must not be 0, since it is the divisor. For (2,0,0) and w = (3,4,0) the factor is 6 / 4 =
// 1.5, giving (3,0,0).
TVector3D TVector3D::Project(const TVector3D& w) const
{
    const float length = Length();
    return *this * ((*this * w) / (length * length));
}

// Matrix times column vector, in place.
void TVector3D::Rotate(const TMatrix3& mat)
{
    const float* m = mat.m;
    // The copy keeps the old components, which the y and z lines still need after x is
    // overwritten.
    const TVector3D v = *this;
    x = m[0] * v.x + m[1] * v.y + m[2] * v.z;
    y = m[3] * v.x + m[4] * v.y + m[5] * v.z;
    z = m[6] * v.x + m[7] * v.y + m[8] * v.z;
}

// Row vector times matrix, so it gives what Rotate would give with the transposed matrix.
TVector3D TVector3D::operator*(const TMatrix3& mat) const
{
    const float* m = mat.m;
    return TVector3D(m[0] * x + m[3] * y + m[6] * z, m[1] * x + m[4] * y + m[7] * z,
                     m[2] * x + m[5] * y + m[8] * z);
}

// Same turn as Rotate with RotationX(angle): a quarter turn takes (0,1,0) to (0,0,-1).
void TVector3D::RotateX(float angle)
{
    const SinCos a(angle);
    const float ny = y * a.c + z * a.s;
    z = z * a.c - y * a.s;
    y = ny;
}

void TVector3D::RotateY(float angle)
{
    const SinCos a(angle);
    const float nx = x * a.c - z * a.s;
    z = z * a.c + x * a.s;
    x = nx;
}

// Same turn as the vector times RotationZ(angle), the row form: a quarter turn takes (1,0,0) to
// (0,1,0).
void TVector3D::RotateZ(float angle)
{
    const SinCos a(angle);
    const float nx = x * a.c - y * a.s;
    y = y * a.c + x * a.s;
    x = nx;
}

TMatrix3& TMatrix3::Identity()
{
    *this = TMatrix3();
    m[0] = m[4] = m[8] = 1.0f;
    return *this;
}

TMatrix3& TMatrix3::Transpose()
{
    std::swap(m[1], m[3]);
    std::swap(m[2], m[6]);
    std::swap(m[5], m[7]);
    return *this;
}

TMatrix3& TMatrix3::RotationX(float angle)
{
    const SinCos a(angle);
    SetRotation(m, 3, 1, 0, 0, 0, a.c, a.s, 0, -a.s, a.c);
    return *this;
}

TMatrix3& TMatrix3::RotationY(float angle)
{
    const SinCos a(angle);
    SetRotation(m, 3, a.c, 0, -a.s, 0, 1, 0, a.s, 0, a.c);
    return *this;
}

TMatrix3& TMatrix3::RotationZ(float angle)
{
    const SinCos a(angle);
    SetRotation(m, 3, a.c, a.s, 0, -a.s, a.c, 0, 0, 0, 1);
    return *this;
}

TMatrix3 TMatrix3::operator*(const TMatrix3& b) const
{
    TMatrix3 result;
    Multiply<3>(m, b.m, result.m);
    return result;
}

TMatrix3 TMatrix3::operator+(const TMatrix3& b) const
{
    TMatrix3 result;
    ElementWise<9>(m, b.m, result.m, std::plus<float>());
    return result;
}

TMatrix3 TMatrix3::operator-(const TMatrix3& b) const
{
    TMatrix3 result;
    ElementWise<9>(m, b.m, result.m, std::minus<float>());
    return result;
}

TMatrix3 TMatrix3::operator*(float f) const
{
    TMatrix3 result;
    Scale<9>(m, f, result.m);
    return result;
}

bool TMatrix3::operator==(const TMatrix3& b) const
{
    return Equal<9>(m, b.m);
}

TMatrix4& TMatrix4::Identity()
{
    *this = TMatrix4();
    m[0] = m[5] = m[10] = m[15] = 1.0f;
    return *this;
}

TMatrix4& TMatrix4::Transpose()
{
    std::swap(m[1], m[4]);
    std::swap(m[2], m[8]);
    std::swap(m[3], m[12]);
    std::swap(m[6], m[9]);
    std::swap(m[7], m[13]);
    std::swap(m[11], m[14]);
    return *this;
}

// SetRotation fills only the upper left 3x3 block, so the matrix is reset first and the last
// diagonal element set afterwards.
TMatrix4& TMatrix4::RotationX(float angle)
{
    const SinCos a(angle);
    *this = TMatrix4();
    SetRotation(m, 4, 1, 0, 0, 0, a.c, a.s, 0, -a.s, a.c);
    m[15] = 1.0f;
    return *this;
}

TMatrix4& TMatrix4::RotationY(float angle)
{
    const SinCos a(angle);
    *this = TMatrix4();
    SetRotation(m, 4, a.c, 0, -a.s, 0, 1, 0, a.s, 0, a.c);
    m[15] = 1.0f;
    return *this;
}

TMatrix4& TMatrix4::RotationZ(float angle)
{
    const SinCos a(angle);
    *this = TMatrix4();
    SetRotation(m, 4, a.c, a.s, 0, -a.s, a.c, 0, 0, 0, 1);
    m[15] = 1.0f;
    return *this;
}

// After the final scaling by n / h, elements 0 and 5 are n / h, element 11 is 1, and the depth
// terms equal those of the four-argument form. n, h and f - n must not be 0.
TMatrix4& TMatrix4::SetProjection(float n, float f, float h)
{
    *this = TMatrix4();
    m[0] = m[5] = 1.0f;
    m[10] = f * h / ((f - n) * n);
    m[11] = h / n;
    m[14] = -f * h / (f - n);
    return *this *= n / h;
}

// For row vectors, depth n maps to 0 and f to 1 after division by w, which element 11 sets to the
// old z. With n = 1 and f = 5, elements 10 and 14 are 1.25 and -1.25: z = 5 gives 5, divided by 5
// is 1.
TMatrix4& TMatrix4::SetProjection(float n, float f, float w, float h)
{
    *this = TMatrix4();
    m[0] = 2.0f * n / w;
    m[5] = 2.0f * n / h;
    m[10] = f / (f - n);
    m[11] = 1.0f;
    m[14] = -n * f / (f - n);
    return *this;
}

// Builds a pure rotation; the position is ignored, so any translation must be applied separately.
// direction must have length 1 and up must not be parallel to it.
TMatrix4& TMatrix4::SetCamera(const TVector3D& /*position*/, const TVector3D& direction,
                              const TVector3D& up)
{
    // Removes the part of up that lies along direction. For up (0,1,0) and direction (0,0.6,0.8)
    // this leaves (0,0.64,-0.48), which is (0,0.8,-0.6) at length 1.
    TVector3D u = up - direction * (up * direction);
    u.Unit();
    const TVector3D side = u % direction;
    *this = TMatrix4();
    // The axes go in as columns, so a row vector times this matrix yields its components along
    // side, u and direction.
    const TVector3D columns[3] = {side, u, direction};
    for (int column = 0; column < 3; ++column)
    {
        m[column] = columns[column].x;
        m[4 + column] = columns[column].y;
        m[8 + column] = columns[column].z;
    }
    m[15] = 1.0f;
    return *this;
}

// b is the angle from the z axis and a the turn about it. The direction built this way has length
// 1, as the other overload needs.
TMatrix4& TMatrix4::SetCamera(float a, float b, const TVector3D& up)
{
    const SinCos sa(a);
    const SinCos sb(b);
    return SetCamera(TVector3D(), TVector3D(sa.c * sb.s, sa.s * sb.s, sb.c), up);
}

TMatrix4 TMatrix4::operator*(const TMatrix4& b) const
{
    TMatrix4 result;
    Multiply<4>(m, b.m, result.m);
    return result;
}

TMatrix4 TMatrix4::operator+(const TMatrix4& b) const
{
    TMatrix4 result;
    ElementWise<16>(m, b.m, result.m, std::plus<float>());
    return result;
}

TMatrix4 TMatrix4::operator-(const TMatrix4& b) const
{
    TMatrix4 result;
    ElementWise<16>(m, b.m, result.m, std::minus<float>());
    return result;
}

TMatrix4 TMatrix4::operator*(float f) const
{
    TMatrix4 result;
    Scale<16>(m, f, result.m);
    return result;
}

bool TMatrix4::operator==(const TMatrix4& b) const
{
    return Equal<16>(m, b.m);
}

// t is the weight of a: 1 gives a's channels, 0 gives b's. Only the low three bytes are blended;
// the top byte of both inputs is dropped.
int BlendColors(int a, int b, float t)
{
    std::uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const float ca = static_cast<float>((a >> shift) & 0xFF);
        const float cb = static_cast<float>((b >> shift) & 0xFF);
        const std::int64_t channel = TruncateChannel(ca * t + cb * (1.0f - t));
        // Channels are added unmasked, so a t outside 0..1 can carry into the next byte: 200 and
        // 100 at t = 2 give 300, which leaves 44 and adds 1 above. Unsigned arithmetic keeps
        // negative channels and overflow defined.
        result += static_cast<std::uint32_t>(channel) << shift;
    }
    return static_cast<int>(result);
}
