#ifndef TARROW_CORE_TARROWVECTOR2_H
#define TARROW_CORE_TARROWVECTOR2_H

// Two-component float vector. The default constructor leaves it unset.
class CTarrowVector2 {
public:
    CTarrowVector2() = default;
    CTarrowVector2(float ax, float ay) : x(ax), y(ay) {}
    CTarrowVector2(const CTarrowVector2& v) = default;
    explicit CTarrowVector2(const CTarrowVector2* v);   // 0, 0 for null
    // The vector from point a to point b (b - a).
    CTarrowVector2(const CTarrowVector2& a, const CTarrowVector2& b) : x(b.x - a.x), y(b.y - a.y) {}

    CTarrowVector2& operator=(const CTarrowVector2& v) = default;
    void Set(float ax, float ay) { x = ax; y = ay; }

    CTarrowVector2& operator+=(const CTarrowVector2& v) { x += v.x; y += v.y; return *this; }
    CTarrowVector2& operator-=(const CTarrowVector2& v) { x -= v.x; y -= v.y; return *this; }
    CTarrowVector2& operator*=(float s) { x *= s; y *= s; return *this; }
    CTarrowVector2& operator/=(float s) { return *this *= 1.0f / s; }

    float Dot(const CTarrowVector2& v) const { return x * v.x + y * v.y; }
    float LengthSquared() const { return y * y + x * x; }
    float Length() const;
    // Divides by the length and returns it; a zero vector stays as it is.
    float Normalize();
    // Scales to length s and returns the old length; a zero vector stays.
    float SetLength(float s);
    static CTarrowVector2 Lerp(const CTarrowVector2& a, const CTarrowVector2& b, float t);
    // 1 when both components differ by strictly less than tolerance.
    int IsNear(const CTarrowVector2& v, float tolerance) const;
    // 0 when |x| > |y|, else 1.
    int DominantAxis() const;
    // Rotates by angle (radians) counter-clockwise.
    void Rotate(float angle);
    // atan (x / y), minus pi when y > 0; a y of 0 is first set to 0.00001.
    float GetAngle();

    float x;
    float y;
};

inline CTarrowVector2 operator+(const CTarrowVector2& a, const CTarrowVector2& b)
{
    return CTarrowVector2(a.x + b.x, a.y + b.y);
}
inline CTarrowVector2 operator-(const CTarrowVector2& a, const CTarrowVector2& b)
{
    return CTarrowVector2(a.x - b.x, a.y - b.y);
}
// Component-wise product.
inline CTarrowVector2 operator*(const CTarrowVector2& a, const CTarrowVector2& b)
{
    return CTarrowVector2(a.x * b.x, a.y * b.y);
}

#endif
