#ifndef TARROW_GRAPHICS_TARROWMATRIX4_H
#define TARROW_GRAPHICS_TARROWMATRIX4_H

class CTarrowVector3;

// 4x4 float matrix for column vectors: m[4 * r + c] is row r, column c, a point
// transforms as p' = M p, and the translation is (m[3], m[7], m[11]). Every setter
// follows this one layout, the projections included: SetPerspective and SetFrustum
// store the usual projection row by row (m[11] = -2fn / (f - n), m[14] = -1), so a
// projection combines with other matrices through Multiply like any other.
//
// Uploading: GLES2 forbids transpose = GL_TRUE, so matrices go up as stored with
// glUniformMatrix4fv(loc, 1, GL_FALSE, m.m). GLSL then holds the transpose, so a
// shader applies a matrix with the vector on the left:
//     gl_Position = vec4(position, 1.0) * transMatrix * projMatrix;
// which is projMatrix * transMatrix * p in column-vector terms. A product built on
// the CPU (Multiply(proj, view)) is applied the same way: vec4(p, 1.0) * mvp.
//
// The constructor leaves the elements unset; call a setter first.
class CTarrowMatrix4 {
public:
    float m[16];

    CTarrowMatrix4() {}

    void SetIdentity();
    void Copy(const CTarrowMatrix4& other);
    void SetScale(float x, float y, float z);
    void SetRotationX(float a);
    void SetRotationY(float a);
    void SetRotationZ(float a);
    void SetRotationAxis(const CTarrowVector3& axis, float a);   // axis of unit length
    void SetRotationEuler(float x, float y, float z);           // Rx(x) Ry(y) Rz(z)
    void SetLookAt(const CTarrowVector3& eye, const CTarrowVector3& target);
    // Projections to clip space: p' = P p, w' = -z.
    void SetFrustum(float l, float r, float b, float t, float n, float f);
    void SetPerspective(float fovY, float aspect, float n, float f);

    // this = a b; this may be a or b.
    void Multiply(const CTarrowMatrix4& a, const CTarrowMatrix4& b);
    // Upper-left 3x3 of this = 3x3 of a times 3x3 of b; translation and bottom row kept.
    void MultiplyRotation(const CTarrowMatrix4& a, const CTarrowMatrix4& b);
    // In place, for rotation plus translation: R' = R^T, t' = -R^T t.
    void InvertRigid();

    void TransformPoint(CTarrowVector3& p) const;            // p = R p + t
    void TransformDirection(CTarrowVector3& v) const;        // v = R v
    void InverseTransformDirection(CTarrowVector3& v) const; // v = R^T v
    void InverseTransformPoint(CTarrowVector3& p) const;     // p = R^T (p - t)
};

#endif
