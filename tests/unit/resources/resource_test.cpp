// Resources themselves: duplication, paths and their take-over, owners.

#include "resources_test_util.h"

#include <atomic>
#include <thread>

namespace {

using ResourceTest = ResourcesTest;

// Resources are built in memory and checked by identity: Ref comparison shows whether two
// properties hold one object, and Array id() shows whether two arrays share storage. The path
// tests also work on ResourceCache, which is shared by the whole process, so a count of zero at
// the end holds only once the last reference to each resource with a path is gone. Error text
// piles up in the fixture's logger until take_errors() hands it over and clears it, which ties
// each error check to the calls just before it.
TEST_F(ResourceTest, DuplicateSharesOrCopies) {
	Ref<TestResource> shared = memnew(TestResource);
	Ref<TestResource> unshared = memnew(TestResource);
	unshared->set_value(9);
	Ref<TestResource> original = memnew(TestResource);
	original->set_value(4);
	original->set_child(shared);
	original->set_unshared(unshared);
	Array items;
	Array inner;
	inner.push_back(1);
	items.push_back(inner);
	original->set_items(items);
	original->set_path("res://orig.tres");

	// A flat copy shares child, but copies unshared because that property carries
	// USAGE_DO_NOT_SHARE_ON_DUPLICATE. The outer items array is new while the array nested in it
	// is still the original's. The path stays behind, as two resources can't hold one cache entry.
	Ref<TestResource> flat = original->duplicate(false);
	EXPECT_EQ(flat->get_value(), 4);
	EXPECT_EQ(str(flat->get_path()), "");
	EXPECT_EQ(flat->get_child(), Ref<Resource>(shared));
	ASSERT_TRUE(flat->get_unshared().is_valid());
	EXPECT_NE(flat->get_unshared(), Ref<Resource>(unshared));
	EXPECT_EQ(Ref<TestResource>(flat->get_unshared())->get_value(), 9);
	EXPECT_NE(flat->get_items().id(), items.id());
	EXPECT_EQ(Array(flat->get_items()[0]).id(), inner.id());

	// A deep copy also replaces child and the nested array, the two things the flat copy shared.
	Ref<TestResource> deep = original->duplicate(true);
	EXPECT_NE(deep->get_child(), Ref<Resource>(shared));
	EXPECT_NE(Array(deep->get_items()[0]).id(), inner.id());
}

TEST_F(ResourceTest, LocalToSceneCopiesOncePerInstance) {
	Ref<TestResource> local = memnew(TestResource);
	local->set_local_to_scene(true);
	local->set_value(6);
	Ref<TestResource> plain = memnew(TestResource);
	Ref<TestResource> original = memnew(TestResource);
	original->set_child(local);
	// The same local resource sits in two properties, so the copy must end up with one new object
	// in both, not two.
	original->set_unshared(local);
	Array items;
	items.push_back(plain);
	original->set_items(items);

	Object *scene = memnew(Object);
	// The map goes from an original to its copy and stands for one scene instance; it is what lets
	// the second property find the copy made for the first.
	std::map<Ref<Resource>, Ref<Resource>> remap;
	Ref<TestResource> copy = original->duplicate_for_local_scene(scene, remap);
	ASSERT_TRUE(copy.is_valid());
	EXPECT_EQ(copy->get_local_scene(), scene);
	Ref<TestResource> child = copy->get_child();
	ASSERT_TRUE(child.is_valid());
	EXPECT_NE(child, local);
	EXPECT_EQ(child->get_value(), 6);
	EXPECT_EQ(child->get_local_scene(), scene);
	EXPECT_EQ(copy->get_unshared(), Ref<Resource>(child));
	// plain isn't local to the scene, so the copied array still holds the original object.
	EXPECT_EQ(Ref<TestResource>(Array(copy->get_items())[0]), plain);

	std::map<Ref<Resource>, Ref<Resource>> other;
	// An empty map means a new instance, so child is copied afresh even though the scene is the
	// same.
	Ref<TestResource> second = original->duplicate_for_local_scene(scene, other);
	EXPECT_NE(second->get_child(), Ref<Resource>(child));
	memdelete(scene);
}

TEST_F(ResourceTest, PathsAndTakeOver) {
	Ref<TestResource> a = memnew(TestResource);
	Ref<TestResource> b = memnew(TestResource);
	a->set_path("res://p.tres");
	b->set_path("res://p.tres");
	// The path is already held by a, so b's set_path() is refused: b keeps an empty path and the
	// cache entry still leads to a.
	EXPECT_NE(take_errors().find("Condition ' exists ' is true."), std::string::npos);
	EXPECT_EQ(str(b->get_path()), "");
	EXPECT_EQ(ResourceCache::get("res://p.tres"), Ref<Resource>(a));

	b->take_over_path("res://p.tres");
	EXPECT_EQ(ResourceCache::get("res://p.tres"), Ref<Resource>(b));
	EXPECT_EQ(str(a->get_path()), "");
	// The earlier holder's end leaves the new holder's entry alone.
	a.unref();
	EXPECT_EQ(ResourceCache::get("res://p.tres"), Ref<Resource>(b));
	// Moving to a new path must also drop the entry under the old one.
	b->set_path("res://q.tres");
	EXPECT_FALSE(ResourceCache::has("res://p.tres"));
	EXPECT_TRUE(ResourceCache::has("res://q.tres"));
	b.unref();
	EXPECT_EQ(ResourceCache::get_cached_resource_count(), 0);
}

// One thread keeps making and dropping resources under one path while
// another looks the path up: a lookup gets a live resource or none, never
// one whose last reference is gone.
TEST_F(ResourceTest, LookupsRaceWithTheLastReference) {
	std::atomic<bool> done{ false };
	std::thread maker([&done]() {
		for (int i = 0; i < 3000; i++) {
			Ref<TestResource> r = memnew(TestResource);
			r->set_value(i);
			// The reader may still hold the resource of the previous round, in which case the path
			// is taken and this call logs an error. Such text is expected and is thrown away after
			// the join.
			r->set_path("res://race.tres");
		}
		done = true;
	});
	while (!done) {
		Ref<Resource> r = ResourceCache::get("res://race.tres");
		if (r.is_valid()) {
			EXPECT_EQ(str(r->get_path()), "res://race.tres");
		}
	}
	// The thread must be joined before its object is destroyed, and the count below means
	// something only when no more resources are being made.
	maker.join();
	take_errors();
	EXPECT_EQ(ResourceCache::get_cached_resource_count(), 0);
}

TEST_F(ResourceTest, ScriptFacingLoaderAndSaver) {
	write("a.tres", "[ox_resource type=\"TestResource\" format=2]\n[resource]\nvalue = 3\n");
	_ResourceLoader *loader = _ResourceLoader::get_singleton();
	ASSERT_NE(loader, nullptr);
	EXPECT_TRUE(loader->exists("res://a.tres"));
	EXPECT_FALSE(loader->has_cached("res://a.tres"));
	Ref<Resource> res = loader->load("a.tres");
	EXPECT_TRUE(loader->has_cached("a.tres"));
	EXPECT_TRUE(loader->has("res://a.tres"));
	EXPECT_NE(take_errors().find("ResourceLoader.has() is deprecated, please replace it with the equivalent has_cached() or the new exists()."), std::string::npos);
	EXPECT_TRUE(loader->load("res://missing.tres").is_null());
	EXPECT_NE(take_errors().find("Condition ' err != OK ' is true. returned: ret"), std::string::npos);
	EXPECT_EQ(_ResourceSaver::get_singleton()->save("res://b.tres", Ref<Resource>()), ERR_INVALID_PARAMETER);
	EXPECT_NE(take_errors().find("Condition ' p_resource.is_null() ' is true. returned: ERR_INVALID_PARAMETER"), std::string::npos);
	EXPECT_EQ(ClassDB::get_integer_constant("_ResourceSaver", "FLAG_REPLACE_SUBRESOURCE_PATHS"), 64);
}

} // namespace
