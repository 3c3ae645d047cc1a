/*
 * Builds, combines and decomposes 3x3 matrices that are stored by row but whose meaning lies in
 * their columns. Rotations come in as axis and angle, Euler angles or quaternions and end up as
 * nine plain entries; get_euler and get_quat read them back, and slerp goes through quaternions
 * both ways. These decompositions count on a pure rotation, so orthonormalize a scaled or skewed
 * matrix first. The only shared state is a table of axis-aligned rotations, built on first use and
 * constant afterwards.
 */
#include "core/math/basis.h"

#include "core/error_macros.h"

#include <array>

// Rodrigues' formula on the normalized axis. A zero axis returns early and leaves the identity set
// by the member initialisers. For the axis (0, 0, 1) and a quarter turn, c = 0, s = 1 and t = 1,
// so column 0 becomes (0, 1, 0): x turns onto y.
Basis::Basis(const Vector3 &p_axis, real_t p_phi) {
	real_t length = p_axis.length();
	if (length == 0) {
		return;
	}
	Vector3 axis = p_axis / length;
	real_t c = Math::cos(p_phi);
	real_t s = Math::sin(p_phi);
	real_t t = 1 - c;
	elements[0] = Vector3(t * axis.x * axis.x + c, t * axis.x * axis.y - s * axis.z, t * axis.x * axis.z + s * axis.y);
	elements[1] = Vector3(t * axis.x * axis.y + s * axis.z, t * axis.y * axis.y + c, t * axis.y * axis.z - s * axis.x);
	elements[2] = Vector3(t * axis.x * axis.z - s * axis.y, t * axis.y * axis.z + s * axis.x, t * axis.z * axis.z + c);
}

Basis::Basis(const Vector3 &p_euler) {
	set_euler(p_euler);
}

Basis::Basis(const Quat &p_quat) {
	// Each product below holds two quaternion components, so dividing by the squared length
	// cancels any scale without a square root.
	real_t s = 2 / p_quat.length_squared();
	real_t xs = p_quat.x * s, ys = p_quat.y * s, zs = p_quat.z * s;
	real_t wx = p_quat.w * xs, wy = p_quat.w * ys, wz = p_quat.w * zs;
	real_t xx = p_quat.x * xs, xy = p_quat.x * ys, xz = p_quat.x * zs;
	real_t yy = p_quat.y * ys, yz = p_quat.y * zs, zz = p_quat.z * zs;
	elements[0] = Vector3(1 - (yy + zz), xy - wz, xz + wy);
	elements[1] = Vector3(xy + wz, 1 - (xx + zz), yz - wx);
	elements[2] = Vector3(xz - wy, yz + wx, 1 - (xx + yy));
}

void Basis::set_axis(int p_axis, const Vector3 &p_value) {
	elements[0][p_axis] = p_value.x;
	elements[1][p_axis] = p_value.y;
	elements[2][p_axis] = p_value.z;
}

// The triple product of the rows. A negative result means the matrix mirrors, which get_scale and
// the table of orthogonal rotations both test.
real_t Basis::determinant() const {
	return elements[0].dot(elements[1].cross(elements[2]));
}

void Basis::invert() {
	// m points into this matrix. The result is built as a complete temporary before the
	// assignment, so no entry is read after it has been overwritten.
	const Vector3 *m = elements;
	// The cofactors of row 0 serve twice: they give the determinant and, once divided by it,
	// column 0 of the inverse.
	real_t co0 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
	real_t co1 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
	real_t co2 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
	real_t det = m[0][0] * co0 + m[0][1] * co1 + m[0][2] * co2;
	// Only an exact zero is refused; a nearly singular matrix is still inverted and can give huge
	// entries.
	ERR_FAIL_COND(det == 0);
	real_t s = 1 / det;
	*this = Basis(co0 * s, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * s, (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * s,
			co1 * s, (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * s, (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * s,
			co2 * s, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * s, (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * s);
}

Basis Basis::inverse() const {
	Basis b = *this;
	b.invert();
	return b;
}

void Basis::transpose() {
	*this = transposed();
}

Basis Basis::transposed() const {
	return Basis(get_axis(0).x, get_axis(0).y, get_axis(0).z, get_axis(1).x, get_axis(1).y, get_axis(1).z, get_axis(2).x, get_axis(2).y, get_axis(2).z);
}

void Basis::orthonormalize() {
	Vector3 x = get_axis(0);
	Vector3 y = get_axis(1);
	Vector3 z = get_axis(2);
	x.normalize();
	// The order matters: y loses its part along the finished x, then z loses its parts along both.
	// With x = (2, 0, 0) and y = (1, 1, 0), x becomes (1, 0, 0) and y becomes (0, 1, 0). The
	// columns must be independent, or a zero vector is left to normalize.
	y = y - x * x.dot(y);
	y.normalize();
	z = z - x * x.dot(z) - y * y.dot(z);
	z.normalize();
	*this = Basis(x, y, z);
}

Basis Basis::orthonormalized() const {
	Basis b = *this;
	b.orthonormalize();
	return b;
}

Basis Basis::rotated(const Vector3 &p_axis, real_t p_phi) const {
	return Basis(p_axis, p_phi) * *this;
}

Basis Basis::scaled(const Vector3 &p_scale) const {
	return from_rows(elements[0] * p_scale.x, elements[1] * p_scale.y, elements[2] * p_scale.z);
}

Vector3 Basis::get_scale() const {
	// Column lengths cannot tell which axis was mirrored, so the sign goes on all three: a scale
	// of (-1, 1, 1) reads back as (-1, -1, -1).
	real_t sign = determinant() < 0 ? -1 : 1;
	return Vector3(get_axis(0).length(), get_axis(1).length(), get_axis(2).length()) * sign;
}

Vector3 Basis::get_euler() const {
	// With m = Ry * Rx * Rz, m[1][2] is -sin(x); row 1 and column 2 carry z and y scaled by cos(x).
	real_t m12 = elements[1][2];
	// Using >= also catches an entry that rounding pushed past 1, outside the domain of asin. With
	// z taken as 0, column 0 is (cos y, 0, -sin y) when x is a quarter turn either way, which
	// yields y.
	if (m12 >= 1) {
		return Vector3(real_t(-Math_PI / 2), Math::atan2(-elements[2][0], elements[0][0]), 0);
	}
	if (m12 <= -1) {
		return Vector3(real_t(Math_PI / 2), Math::atan2(-elements[2][0], elements[0][0]), 0);
	}
	// Here cos(x) is positive, so it scales both arguments of each atan2 alike and drops out.
	return Vector3(Math::asin(-m12), Math::atan2(elements[0][2], elements[2][2]), Math::atan2(elements[1][0], elements[1][1]));
}

void Basis::set_euler(const Vector3 &p_euler) {
	real_t c = Math::cos(p_euler.x);
	real_t s = Math::sin(p_euler.x);
	Basis xmat(1, 0, 0, 0, c, -s, 0, s, c);
	c = Math::cos(p_euler.y);
	s = Math::sin(p_euler.y);
	Basis ymat(c, 0, s, 0, 1, 0, -s, 0, c);
	c = Math::cos(p_euler.z);
	s = Math::sin(p_euler.z);
	Basis zmat(c, -s, 0, s, c, 0, 0, 0, 1);
	*this = ymat * xmat * zmat;
}

Quat Basis::get_quat() const {
	const Vector3 *m = elements;
	real_t trace = m[0][0] + m[1][1] + m[2][2];
	if (trace > 0) {
		// For a rotation, trace + 1 is 4w², so s is 2w and each difference of mirrored entries,
		// such as 4wx, times k leaves the component. The identity has trace 3, giving s = 2 and w
		// = 1.
		real_t s = Math::sqrt(trace + 1);
		real_t k = real_t(0.5) / s;
		return Quat((m[2][1] - m[1][2]) * k, (m[0][2] - m[2][0]) * k, (m[1][0] - m[0][1]) * k, s * real_t(0.5));
	}
	// Build from the largest diagonal entry, which keeps the square root away from zero.
	int i = m[0][0] < m[1][1] ? (m[1][1] < m[2][2] ? 2 : 1) : (m[0][0] < m[2][2] ? 2 : 0);
	// Keeping i, j, k in cyclic order keeps the sign of w right. A half turn about y has the
	// diagonal (-1, 1, -1): i = 1, s = 2, and the result is (0, 1, 0, 0).
	int j = (i + 1) % 3;
	int k = (i + 2) % 3;
	real_t s = Math::sqrt(m[i][i] - m[j][j] - m[k][k] + 1);
	real_t q[4];
	q[i] = s * real_t(0.5);
	s = real_t(0.5) / s;
	q[3] = (m[k][j] - m[j][k]) * s;
	q[j] = (m[j][i] + m[i][j]) * s;
	q[k] = (m[k][i] + m[i][k]) * s;
	return Quat(q[0], q[1], q[2], q[3]);
}

namespace {

// The 24 rotations with one entry of +-1 per row and column. Row r holds its
// non-zero entry in column perm[r], negative when bit r of the sign mask is
// set; they are numbered by permutation (in lexicographic order), then by
// mask, skipping reflections. The identity comes first.
const std::array<Basis, 24> &orthogonal_bases() {
	static const std::array<Basis, 24> bases = [] {
		static const int perms[6][3] = { { 0, 1, 2 }, { 0, 2, 1 }, { 1, 0, 2 }, { 1, 2, 0 }, { 2, 0, 1 }, { 2, 1, 0 } };
		std::array<Basis, 24> out;
		int count = 0;
		for (const auto &perm : perms) {
			for (int mask = 0; mask < 8; mask++) {
				Basis b(0, 0, 0, 0, 0, 0, 0, 0, 0);
				for (int row = 0; row < 3; row++) {
					b.elements[row][perm[row]] = (mask >> row) & 1 ? -1 : 1;
				}
				// Half of the 6 * 8 = 48 signed permutations are reflections, so exactly 24 pass
				// and fill the array. The order of these loops defines the numbers that
				// get_orthogonal_index returns.
				if (b.determinant() > 0) {
					out[count++] = b;
				}
			}
		}
		return out;
	}();
	return bases;
}

real_t round_to_unit(real_t p_value) {
	return p_value > real_t(0.5) ? 1 : (p_value < real_t(-0.5) ? -1 : 0);
}

} // namespace

int Basis::get_orthogonal_index() const {
	Basis rounded;
	for (int row = 0; row < 3; row++) {
		for (int col = 0; col < 3; col++) {
			rounded.elements[row][col] = round_to_unit(elements[row][col]);
		}
	}
	const std::array<Basis, 24> &bases = orthogonal_bases();
	for (int i = 0; i < 24; i++) {
		// A 45 degree turn about z has entries near 0.707 that round to two non-zeros in a row, so
		// it matches nothing and ends at the final return.
		if (bases[i] == rounded) {
			return i;
		}
	}
	return 0;
}

Basis Basis::slerp(const Basis &p_to, real_t p_weight) const {
	return Basis(get_quat().slerp(p_to.get_quat(), p_weight));
}

bool Basis::is_equal_approx(const Basis &p_basis) const {
	return elements[0].is_equal_approx(p_basis.elements[0]) && elements[1].is_equal_approx(p_basis.elements[1]) && elements[2].is_equal_approx(p_basis.elements[2]);
}

Basis Basis::operator*(const Basis &p_matrix) const {
	// Each entry is a row of this matrix dotted with a column of p_matrix, so the product applies
	// p_matrix first.
	return Basis(p_matrix.tdotx(elements[0]), p_matrix.tdoty(elements[0]), p_matrix.tdotz(elements[0]),
			p_matrix.tdotx(elements[1]), p_matrix.tdoty(elements[1]), p_matrix.tdotz(elements[1]),
			p_matrix.tdotx(elements[2]), p_matrix.tdoty(elements[2]), p_matrix.tdotz(elements[2]));
}

bool Basis::operator==(const Basis &p_matrix) const {
	return elements[0] == p_matrix.elements[0] && elements[1] == p_matrix.elements[1] && elements[2] == p_matrix.elements[2];
}
