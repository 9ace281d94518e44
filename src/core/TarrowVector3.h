#ifndef TARROW_CORE_TARROWVECTOR3_H
#define TARROW_CORE_TARROWVECTOR3_H

// Three-component float vector. The default constructor leaves it unset.
class CTarrowVector3 {
public:
    CTarrowVector3() = default;
    CTarrowVector3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
    CTarrowVector3(const CTarrowVector3& v) = default;
    explicit CTarrowVector3(const CTarrowVector3* v);   // 0, 0, 0 for null
    explicit CTarrowVector3(const float* xyz);          // 0, 0, 0 for null
    // The vector from point a to point b (b - a).
    CTarrowVector3(const CTarrowVector3& a, const CTarrowVector3& b)
        : x(b.x - a.x), y(b.y - a.y), z(b.z - a.z) {}

    CTarrowVector3& operator=(const CTarrowVector3& v) = default;
    void Set(float ax, float ay, float az) { x = ax; y = ay; z = az; }
    void Set(const CTarrowVector3& v) { *this = v; }

    CTarrowVector3& operator+=(const CTarrowVector3& v) { x += v.x; y += v.y; z += v.z; return *this; }
    CTarrowVector3& operator-=(const CTarrowVector3& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    CTarrowVector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    CTarrowVector3& operator/=(float s) { return *this *= 1.0f / s; }

    float Dot(const CTarrowVector3& v) const { return x * v.x + y * v.y + z * v.z; }
    static CTarrowVector3 Cross(const CTarrowVector3& a, const CTarrowVector3& b);
    float LengthSquared() const { return y * y + x * x + z * z; }
    float Length() const;
    // Divides by the length and returns it. A length within 1e-4 of 0 leaves
    // the vector as it is (and is still returned).
    float Normalize();
    // Scales to length s and returns the old length; same guard as Normalize.
    float SetLength(float s);
    static CTarrowVector3 Lerp(const CTarrowVector3& a, const CTarrowVector3& b, float t);
    // 1 when every component differs by strictly less than tolerance.
    int IsNear(const CTarrowVector3& v, float tolerance) const;
    // 0, 1 or 2: the component of largest magnitude, a tie to the earlier axis.
    int DominantAxis() const;

    float x;
    float y;
    float z;
};

inline CTarrowVector3 operator+(const CTarrowVector3& a, const CTarrowVector3& b)
{
    return CTarrowVector3(a.x + b.x, a.y + b.y, a.z + b.z);
}
inline CTarrowVector3 operator-(const CTarrowVector3& a, const CTarrowVector3& b)
{
    return CTarrowVector3(a.x - b.x, a.y - b.y, a.z - b.z);
}
// Component-wise product.
inline CTarrowVector3 operator*(const CTarrowVector3& a, const CTarrowVector3& b)
{
    return CTarrowVector3(a.x * b.x, a.y * b.y, a.z * b.z);
}

#endif
