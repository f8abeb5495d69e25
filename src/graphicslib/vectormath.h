// Small value types of the particle code: a float 3-vector, row-major 3x3
// and 4x4 float matrices, and the channel-wise colour mix.
//
// Everything is single-precision arithmetic; rotations take the sine and
// cosine of their angle (radians) in double precision and round them to
// float. Matrices are row-major: m[0] m[1] m[2] is the first row of a
// TMatrix3, m[0] to m[3] the first row of a TMatrix4.
#pragma once

#include <cmath>

class TMatrix3;

class TVector3D
{
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    TVector3D() = default;
    TVector3D(float vx, float vy, float vz) : x(vx), y(vy), z(vz) {}

    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    // Scales to length 1 in place; a zero vector becomes non-numbers.
    void Unit()
    {
        const float length = Length();
        x /= length;
        y /= length;
        z /= length;
    }
    // The projection of w onto this vector.
    TVector3D Project(const TVector3D& w) const;

    // Dot product.
    float operator*(const TVector3D& w) const { return x * w.x + y * w.y + z * w.z; }
    // Cross product.
    TVector3D operator%(const TVector3D& w) const
    {
        return TVector3D(y * w.z - z * w.y, z * w.x - x * w.z, x * w.y - y * w.x);
    }

    TVector3D operator+(const TVector3D& w) const { return TVector3D(x + w.x, y + w.y, z + w.z); }
    TVector3D operator-(const TVector3D& w) const { return TVector3D(x - w.x, y - w.y, z - w.z); }
    TVector3D& operator+=(const TVector3D& w)
    {
        x += w.x;
        y += w.y;
        z += w.z;
        return *this;
    }
    TVector3D& operator-=(const TVector3D& w)
    {
        x -= w.x;
        y -= w.y;
        z -= w.z;
        return *this;
    }
    TVector3D operator*(float f) const { return TVector3D(x * f, y * f, z * f); }
    TVector3D& operator*=(float f)
    {
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }
    TVector3D operator/(float f) const { return TVector3D(x / f, y / f, z / f); }
    TVector3D& operator/=(float f)
    {
        x /= f;
        y /= f;
        z /= f;
        return *this;
    }

    // Exact comparison; a non-number is unequal to everything.
    bool operator==(const TVector3D& w) const { return x == w.x && y == w.y && z == w.z; }

    // This vector becomes M times it, taken as a column.
    void Rotate(const TMatrix3& m);
    // This vector taken as a row, times M.
    TVector3D operator*(const TMatrix3& m) const;

    // In-place rotations about the axes: RotateX and RotateY give what Rotate
    // with RotationX and RotationY gives, RotateZ what operator* with
    // RotationZ gives.
    void RotateX(float angle);
    void RotateY(float angle);
    void RotateZ(float angle);
};

inline TVector3D operator*(float f, const TVector3D& v)
{
    return v * f;
}

class TMatrix3
{
public:
    float m[9] = {};

    TMatrix3& Identity();
    TMatrix3& Transpose();
    // This matrix becomes the rotation about the axis (rows as noted).
    TMatrix3& RotationX(float angle); // (1, 0, 0), (0, c, s), (0, -s, c)
    TMatrix3& RotationY(float angle); // (c, 0, -s), (0, 1, 0), (s, 0, c)
    TMatrix3& RotationZ(float angle); // (c, s, 0), (-s, c, 0), (0, 0, 1)

    // Matrix product this * b.
    TMatrix3 operator*(const TMatrix3& b) const;
    TMatrix3& operator*=(const TMatrix3& b) { return *this = *this * b; }
    // The same as v * this (v taken as a row).
    TVector3D operator*(const TVector3D& v) const { return v * *this; }
    TMatrix3 operator+(const TMatrix3& b) const;
    TMatrix3 operator-(const TMatrix3& b) const;
    TMatrix3& operator+=(const TMatrix3& b) { return *this = *this + b; }
    TMatrix3& operator-=(const TMatrix3& b) { return *this = *this - b; }
    TMatrix3 operator*(float f) const;
    TMatrix3& operator*=(float f) { return *this = *this * f; }
    bool operator==(const TMatrix3& b) const;
};

inline TMatrix3 operator*(float f, const TMatrix3& a)
{
    return a * f;
}

class TMatrix4
{
public:
    float m[16] = {};

    TMatrix4& Identity();
    TMatrix4& Transpose();
    // The 3x3 rotations of TMatrix3 in the upper left, m[15] = 1.
    TMatrix4& RotationX(float angle);
    TMatrix4& RotationY(float angle);
    TMatrix4& RotationZ(float angle);

    // Perspective projection with near distance n, far distance f and half
    // extent h: m[0] = m[5] = n/h, m[10] = f/(f - n), m[11] = 1,
    // m[14] = -n f/(f - n). It is built unscaled and then multiplied by n/h
    // as a whole, so a non-finite n/h turns the zeros into non-numbers too.
    TMatrix4& SetProjection(float n, float f, float h);
    // Perspective projection with extents w and h: m[0] = 2n/w, m[5] = 2n/h,
    // m[10] = f/(f - n), m[11] = 1, m[14] = -n f/(f - n).
    TMatrix4& SetProjection(float n, float f, float w, float h);
    // A rotation basis looking along `direction` (unit length expected,
    // used as passed): u = up without its part along direction, normalised;
    // the columns are u x direction, u and direction; m[15] = 1. The
    // position is not used.
    TMatrix4& SetCamera(const TVector3D& position, const TVector3D& direction, const TVector3D& up);
    // The same, looking along (cos a sin b, sin a sin b, cos b).
    TMatrix4& SetCamera(float a, float b, const TVector3D& up);

    TMatrix4 operator*(const TMatrix4& b) const;
    TMatrix4& operator*=(const TMatrix4& b) { return *this = *this * b; }
    TMatrix4 operator+(const TMatrix4& b) const;
    TMatrix4 operator-(const TMatrix4& b) const;
    TMatrix4& operator+=(const TMatrix4& b) { return *this = *this + b; }
    TMatrix4& operator-=(const TMatrix4& b) { return *this = *this - b; }
    TMatrix4 operator*(float f) const;
    TMatrix4& operator*=(float f) { return *this = *this * f; }
    bool operator==(const TMatrix4& b) const;
};

inline TMatrix4 operator*(float f, const TMatrix4& a)
{
    return a * f;
}

// Mixes the three low bytes of two colours: each channel is
// (int)(a's channel * t + b's channel * (1 - t)), computed in float and
// truncated towards zero, and the channels are added up at 1, 256 and 65536.
// t = 1 gives a, t = 0 gives b, both with a zero top byte; a t outside 0..1
// lets a channel's overflow carry into the next.
int BlendColors(int a, int b, float t);
