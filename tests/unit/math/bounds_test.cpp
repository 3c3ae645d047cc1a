/*
 * Checks the engine's 2D rectangle, 3D box and plane against hand-computed geometry. Query tests
 * mostly walk a table of cases and print the operand on failure, so a broken row can be found
 * without a debugger; growing, merging and axis checks compare single results. Results that come
 * straight from small whole numbers are compared exactly, while computed points go through
 * EXPECT_APPROX. The rectangle and the box treat their far edges differently, and the tables pin
 * that down on purpose. No state is shared between tests, so they can run in any order.
 */
#include "math_test_util.h"

TEST(Rect2, HasPointCoversLeftAndTopEdgesOnly) {
	Rect2 r(0, 0, 2, 2);
	struct Case {
		Point2 p; // probe
		bool inside; // expected
	};
	// The rectangle is half-open: x = 0 and y = 0 belong to it, x = 2 and y = 2 do not. Tiles laid
	// side by side therefore never both claim a point on their common edge.
	const Case cases[] = {
		{ Point2(0, 0), true },
		{ Point2(1, 1), true },
		{ Point2(0, 1.999), true },
		{ Point2(2, 1), false },
		{ Point2(1, 2), false },
		{ Point2(2, 2), false },
		{ Point2(-0.001, 1), false },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(r.has_point(c.p), c.inside) << testing::PrintToString(c.p);
	}
}

TEST(Rect2, OverlapQueries) {
	Rect2 r(0, 0, 2, 2);
	struct Case {
		Rect2 other; // second operand
		bool intersects, encloses; // expected
		Rect2 clip; // expected overlap
	};
	// Overlap needs a shared area, so a common edge or corner is not enough and clip then gives
	// the empty default rectangle. Enclosing is looser: an operand that reaches r's own edges, or
	// equals r, still counts as enclosed.
	const Case cases[] = {
		{ Rect2(1, 1, 2, 2), true, false, Rect2(1, 1, 1, 1) },
		{ Rect2(2, 0, 2, 2), false, false, Rect2() }, // touching edge
		{ Rect2(2, 2, 1, 1), false, false, Rect2() }, // touching corner
		{ Rect2(0, 0, 2, 2), true, true, Rect2(0, 0, 2, 2) },
		{ Rect2(1, 0, 1, 2), true, true, Rect2(1, 0, 1, 2) }, // inside, sharing edges
		{ Rect2(-1, -1, 4, 4), true, false, Rect2(0, 0, 2, 2) },
		{ Rect2(5, 5, 1, 1), false, false, Rect2() },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(r.intersects(c.other), c.intersects) << testing::PrintToString(c.other);
		// Intersection must not depend on which rectangle asks, so it is tested both ways round.
		// Enclosing has a direction: the (-1, -1, 4, 4) row contains r, yet r does not enclose it.
		EXPECT_EQ(c.other.intersects(r), c.intersects) << testing::PrintToString(c.other);
		EXPECT_EQ(r.encloses(c.other), c.encloses) << testing::PrintToString(c.other);
		EXPECT_EQ(r.clip(c.other), c.clip) << testing::PrintToString(c.other);
	}
	// The union spans x from 0 to 6 and y from -1 to 2, hence size (6, 3), including the gap
	// between the two.
	EXPECT_EQ(r.merge(Rect2(5, -1, 1, 1)), Rect2(0, -1, 6, 3));
}

TEST(Rect2, GrowExpandAbs) {
	Rect2 r(1, 2, 3, 4);
	EXPECT_EQ(r.get_end(), Point2(4, 6));
	EXPECT_FLOAT_EQ(r.get_area(), 12);
	EXPECT_FALSE(r.has_no_area());
	EXPECT_TRUE(Rect2(0, 0, 0, 5).has_no_area());
	EXPECT_EQ(r.grow(1), Rect2(0, 1, 5, 6));
	// The amounts are left, top, right and bottom. The position moves back by (1, 2) to (0, 0),
	// and the size becomes 3 + 1 + 3 = 7 by 4 + 2 + 4 = 10.
	EXPECT_EQ(r.grow_individual(1, 2, 3, 4), Rect2(0, 0, 7, 10));
	// Growing the left margin moves the position and widens the size, so the right edge stays at
	// 4. The bottom margin below changes the size alone.
	EXPECT_EQ(r.grow_margin(MARGIN_LEFT, 1), Rect2(0, 2, 4, 4));
	EXPECT_EQ(r.grow_margin(MARGIN_BOTTOM, 1), Rect2(1, 2, 3, 5));
	// The left edge moves to 0 and the bottom edge to 10 while the other two stay, giving size (4,
	// 8). A point already inside leaves the rectangle as it was.
	EXPECT_EQ(r.expand(Point2(0, 10)), Rect2(0, 2, 4, 8));
	EXPECT_EQ(r.expand(Point2(2, 3)), r);
	// A negative size describes the same area from the opposite corner: 4 - 3 = 1 and 6 - 4 = 2
	// become the position.
	EXPECT_EQ(Rect2(4, 6, -3, -4).abs(), r);
	Rect2 s = r;
	// Setting the end keeps the position and recomputes the size: (5, 5) - (1, 2) = (4, 3).
	s.set_end(Point2(5, 5));
	EXPECT_EQ(s, Rect2(1, 2, 4, 3));
}

TEST(Rect2, SegmentIntersection) {
	Rect2 r(0, 0, 2, 2);
	struct Case {
		Point2 from, to; // segment
		bool hit; // expected
		Point2 position, normal; // expected on a hit
	};
	// The position is where the segment enters and the normal points out of the edge crossed. A
	// start inside reports the start itself with a zero normal. In the corner row x reaches 0 only
	// after two thirds of the way, when y has been negative since one third, so the two ranges
	// never meet.
	const Case cases[] = {
		{ Point2(-1, 1), Point2(3, 1), true, Point2(0, 1), Point2(-1, 0) },
		{ Point2(3, 1), Point2(-1, 1), true, Point2(2, 1), Point2(1, 0) },
		{ Point2(1, -2), Point2(1, 1), true, Point2(1, 0), Point2(0, -1) },
		{ Point2(1, 1), Point2(5, 5), true, Point2(1, 1), Point2() }, // starts inside
		{ Point2(-1, 0), Point2(3, 0), true, Point2(0, 0), Point2(-1, 0) }, // along the top edge
		{ Point2(-1, 3), Point2(3, 3), false, Point2(), Point2() },
		{ Point2(-3, 0), Point2(-1, 0), false, Point2(), Point2() }, // stops short
		{ Point2(-1, 0.5), Point2(0.5, -1), false, Point2(), Point2() }, // passes the corner
	};
	for (const Case &c : cases) {
		// The values start far outside the rectangle, so a hit that leaves an output unwritten
		// fails the comparison.
		Point2 position(99, 99);
		Point2 normal(99, 99);
		bool hit = r.intersects_segment(c.from, c.to, &position, &normal);
		EXPECT_EQ(hit, c.hit) << testing::PrintToString(c.from) << testing::PrintToString(c.to);
		if (hit && c.hit) {
			EXPECT_APPROX(position, c.position);
			EXPECT_EQ(normal, c.normal);
		}
	}
	// Both outputs are optional; a caller that needs just the answer can leave them out.
	EXPECT_TRUE(r.intersects_segment(Point2(-1, 1), Point2(3, 1)));
}

TEST(AABB, PointAndOverlapQueries) {
	AABB box(Vector3(0, 0, 0), Vector3(2, 2, 2));
	EXPECT_TRUE(box.has_point(Vector3(0, 0, 0)));
	// Unlike Rect2, the box includes its far faces, so the corner (2, 2, 2) is inside.
	EXPECT_TRUE(box.has_point(Vector3(2, 2, 2)));
	EXPECT_FALSE(box.has_point(Vector3(2.001, 1, 1)));

	struct Case {
		AABB other; // second operand
		bool intersects, encloses; // expected
		AABB intersection; // expected overlap
	};
	// intersects and intersection disagree on touching faces: the former says no, the latter still
	// returns a box of zero thickness. Code that needs a real overlap must not rely on
	// intersection being non-default.
	const Case cases[] = {
		{ AABB(Vector3(1, 1, 1), Vector3(2, 2, 2)), true, false, AABB(Vector3(1, 1, 1), Vector3(1, 1, 1)) },
		// Touching faces: no intersection, but the overlap is the shared face.
		{ AABB(Vector3(2, 0, 0), Vector3(1, 2, 2)), false, false, AABB(Vector3(2, 0, 0), Vector3(0, 2, 2)) },
		{ AABB(Vector3(0, 0, 0), Vector3(2, 1, 2)), true, true, AABB(Vector3(0, 0, 0), Vector3(2, 1, 2)) },
		{ AABB(Vector3(3, 3, 3), Vector3(1, 1, 1)), false, false, AABB() },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(box.intersects(c.other), c.intersects) << testing::PrintToString(c.other);
		EXPECT_EQ(c.other.intersects(box), c.intersects) << testing::PrintToString(c.other);
		EXPECT_EQ(box.encloses(c.other), c.encloses) << testing::PrintToString(c.other);
		EXPECT_EQ(box.intersection(c.other), c.intersection) << testing::PrintToString(c.other);
	}
	EXPECT_EQ(box.merge(AABB(Vector3(-1, 3, 0), Vector3(1, 1, 1))), AABB(Vector3(-1, 0, 0), Vector3(3, 4, 2)));
	// The planes are x = 1, x = 3 and x = -1. Only the first cuts the box; the others pass beyond
	// it on either side.
	EXPECT_TRUE(box.intersects_plane(Plane(Vector3(1, 0, 0), 1)));
	EXPECT_FALSE(box.intersects_plane(Plane(Vector3(1, 0, 0), 3)));
	EXPECT_FALSE(box.intersects_plane(Plane(Vector3(1, 0, 0), -1)));
}

TEST(AABB, SegmentIntersection) {
	AABB box(Vector3(0, 0, 0), Vector3(2, 2, 2));
	Vector3 clip;
	Vector3 normal;
	EXPECT_TRUE(box.intersects_segment(Vector3(1, 1, 5), Vector3(1, 1, -5), &clip, &normal));
	EXPECT_APPROX(clip, Vector3(1, 1, 2));
	EXPECT_EQ(normal, Vector3(0, 0, 1));
	// The same outputs are reused, so a start inside the box must overwrite the earlier hit,
	// including resetting the normal to zero.
	EXPECT_TRUE(box.intersects_segment(Vector3(1, 1, 1), Vector3(9, 9, 9), &clip, &normal));
	EXPECT_EQ(clip, Vector3(1, 1, 1));
	EXPECT_EQ(normal, Vector3());
	EXPECT_FALSE(box.intersects_segment(Vector3(3, 1, 5), Vector3(3, 1, -5)));
	EXPECT_FALSE(box.intersects_segment(Vector3(1, 1, 5), Vector3(1, 1, 3)));
}

TEST(AABB, CornersAndAxes) {
	AABB box(Vector3(1, 2, 3), Vector3(4, 6, 5));
	// The index is read as three bits: 1 picks the far z, 2 the far y and 4 the far x. The far
	// corner is (5, 8, 8), so index 4 gives (5, 2, 3).
	EXPECT_EQ(box.get_endpoint(0), Vector3(1, 2, 3));
	EXPECT_EQ(box.get_endpoint(1), Vector3(1, 2, 8));
	EXPECT_EQ(box.get_endpoint(2), Vector3(1, 8, 3));
	EXPECT_EQ(box.get_endpoint(4), Vector3(5, 2, 3));
	EXPECT_EQ(box.get_endpoint(7), Vector3(5, 8, 8));
	// Eight corners make 7 the last valid index. An index of 8 logs an error and returns a zero
	// vector instead of stopping the program.
	std::string err = captured_stderr([&] { EXPECT_EQ(box.get_endpoint(8), Vector3()); });
	EXPECT_NE(err.find("Index p_point=8 out of size (8=8)"), std::string::npos) << err;

	// The support point is the corner farthest along the direction: far x for 1, near y for -1. A
	// zero component has no preference, and the near z is expected.
	EXPECT_EQ(box.get_support(Vector3(1, -1, 0)), Vector3(5, 2, 3));
	EXPECT_EQ(box.get_longest_axis(), Vector3(0, 1, 0));
	EXPECT_EQ(box.get_longest_axis_index(), 1);
	EXPECT_FLOAT_EQ(box.get_longest_axis_size(), 6);
	EXPECT_EQ(box.get_shortest_axis(), Vector3(1, 0, 0));
	EXPECT_EQ(box.get_shortest_axis_index(), 0);
	EXPECT_FLOAT_EQ(box.get_shortest_axis_size(), 4);
	EXPECT_EQ(AABB(Vector3(), Vector3(3, 3, 1)).get_longest_axis_index(), 0); // ties go to the first

	// For a box the area is its volume, 4 * 6 * 5 = 120. A flat box therefore has no area but does
	// have a surface.
	EXPECT_FLOAT_EQ(box.get_area(), 120);
	EXPECT_TRUE(AABB(Vector3(), Vector3(1, 0, 1)).has_no_area());
	EXPECT_FALSE(AABB(Vector3(), Vector3(1, 0, 1)).has_no_surface());
	EXPECT_TRUE(AABB().has_no_surface());
	EXPECT_EQ(box.grow(1), AABB(Vector3(0, 1, 2), Vector3(6, 8, 7)));
	EXPECT_EQ(box.expand(Vector3(0, 0, 0)), AABB(Vector3(0, 0, 0), Vector3(5, 8, 8)));
}

TEST(Plane, ConstructionAndDistances) {
	// Points seen clockwise from below give a downward normal.
	Plane p(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0));
	EXPECT_APPROX(p, Plane(Vector3(0, 0, -1), 0));
	Plane raised(Vector3(0, 0, 1), 2);
	EXPECT_EQ(raised.center(), Vector3(0, 0, 2));
	EXPECT_EQ(raised.get_any_point(), Vector3(0, 0, 2));
	EXPECT_FLOAT_EQ(raised.distance_to(Vector3(5, 5, 5)), 3);
	EXPECT_TRUE(raised.is_point_over(Vector3(0, 0, 3)));
	// Being over the plane is strict, so a point lying on it is not over it.
	EXPECT_FALSE(raised.is_point_over(Vector3(0, 0, 2)));
	// Membership allows a small tolerance, 1e-6 off still counts, and the optional second argument
	// widens it enough for 0.1.
	EXPECT_TRUE(raised.has_point(Vector3(7, 1, 2.000001)));
	EXPECT_FALSE(raised.has_point(Vector3(7, 1, 2.1)));
	EXPECT_TRUE(raised.has_point(Vector3(7, 1, 2.1), 0.2));
	EXPECT_EQ(raised.project(Vector3(1, 2, 9)), Vector3(1, 2, 2));
	// Normalizing divides the distance along with the normal: (0, 0, 2, 4) has length 2 and
	// becomes (0, 0, 1, 2). A zero normal cannot be scaled and yields the default plane.
	EXPECT_APPROX(Plane(0, 0, 2, 4).normalized(), raised);
	EXPECT_EQ(Plane(0, 0, 0, 4).normalized(), Plane());
	// Negation flips normal and distance together, which keeps the same surface but swaps its
	// sides.
	EXPECT_EQ(-raised, Plane(0, 0, -1, -2));
	EXPECT_EQ(Plane(Vector3(3, 3, 2), Vector3(0, 0, 1)), raised);
}

TEST(Plane, Intersections) {
	Plane px(1, 0, 0, 1);
	Plane py(0, 1, 0, 2);
	Plane pz(0, 0, 1, 3);
	Vector3 result;
	EXPECT_TRUE(px.intersect_3(py, pz, result));
	EXPECT_APPROX(result, Vector3(1, 2, 3));
	// x = 1 and x = 5 are parallel, so the three planes share no point.
	EXPECT_FALSE(px.intersect_3(Plane(1, 0, 0, 5), pz, result));

	Plane ground(0, 0, 1, 0);
	struct Case {
		Vector3 from, dir; // ray (and segment from, from + dir)
		bool ray_hit, segment_hit; // expected
		Vector3 point; // expected on a hit
	};
	// The direction's length matters for the segment alone. From z = 5 with direction -2 the ray
	// hits at 2.5 times the direction, while the segment ends at z = 3.
	const Case cases[] = {
		{ Vector3(1, 1, 5), Vector3(0, 0, -10), true, true, Vector3(1, 1, 0) },
		{ Vector3(1, 1, -5), Vector3(1, 0, 10), true, true, Vector3(1.5, 1, 0) }, // from below
		{ Vector3(1, 1, 5), Vector3(0, 0, -2), true, false, Vector3(1, 1, 0) }, // segment stops short
		{ Vector3(1, 1, 5), Vector3(0, 0, -5), true, true, Vector3(1, 1, 0) }, // ends on the plane
		{ Vector3(1, 1, 5), Vector3(0, 0, 1), false, false, Vector3() }, // points away
		{ Vector3(1, 1, 5), Vector3(1, 0, 0), false, false, Vector3() }, // parallel
	};
	for (const Case &c : cases) {
		Vector3 hit;
		EXPECT_EQ(ground.intersects_ray(c.from, c.dir, hit), c.ray_hit) << testing::PrintToString(c.from) << testing::PrintToString(c.dir);
		if (c.ray_hit) {
			EXPECT_APPROX(hit, c.point);
		}
		EXPECT_EQ(ground.intersects_segment(c.from, c.from + c.dir, hit), c.segment_hit) << testing::PrintToString(c.from) << testing::PrintToString(c.dir);
		if (c.segment_hit) {
			EXPECT_APPROX(hit, c.point);
		}
	}
}
