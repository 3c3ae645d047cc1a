// Built-ins that take or make objects: weak references, instance ids and
// validity, objects in the binary encoding, instance dictionaries.

#include "builtins_test_util.h"

#include "core/object.h"
#include "core/reference.h"

namespace {

// Checks the built-ins that pass between Variants, object pointers and instance ids, above all
// what they answer once an object is gone. Plain objects are freed by hand with memdelete, while
// counted ones go when their last Ref does, and the tests query before and after that moment. The
// last two tests cover objects encoded to bytes and instance dictionaries of null input.
TEST(BuiltinObjects, WeakrefOfPlainAndCountedObjects) {
	Object *plain = memnew(Object);
	Variant weak = call_builtin(F::FUNC_WEAKREF, { plain }).ret;
	ASSERT_NE(Object::cast_to<WeakRef>(weak.get_object()), nullptr);
	EXPECT_EQ(Object::cast_to<WeakRef>(weak.get_object())->get_ref().get_object(), plain);
	memdelete(plain);
	EXPECT_TRUE(same(Object::cast_to<WeakRef>(weak.get_object())->get_ref(), Variant()));

	// Declared outside the block so that it outlives the counted object, whose only strong
	// reference ends there.
	Variant weak_counted;
	{
		Ref<Reference> counted = memnew(Reference);
		weak_counted = call_builtin(F::FUNC_WEAKREF, { Variant(counted) }).ret;
		WeakRef *w = Object::cast_to<WeakRef>(weak_counted.get_object());
		ASSERT_NE(w, nullptr);
		EXPECT_EQ(w->get_ref().get_object(), counted.ptr());
		// The weak reference does not keep the object alive.
		EXPECT_EQ(counted->reference_get_count(), 1);
	}
	EXPECT_TRUE(same(Object::cast_to<WeakRef>(weak_counted.get_object())->get_ref(), Variant()));

	EXPECT_TRUE(same(call_builtin(F::FUNC_WEAKREF, { Variant(static_cast<Object *>(nullptr)) }).ret, Variant()));
}

TEST(BuiltinObjects, InstanceFromIdAndValidity) {
	Object *obj = memnew(Object);
	uint64_t id = obj->get_instance_id();
	EXPECT_EQ(call_builtin(F::FUNC_INSTANCE_FROM_ID, { id }).ret.get_object(), obj);
	// A real argument works as well, exactly so as long as the id fits in the 53 bits of precision
	// a double has.
	EXPECT_EQ(call_builtin(F::FUNC_INSTANCE_FROM_ID, { double(id) }).ret.get_object(), obj);
	// The full 64 bits count: an id that only agrees in the low 32 bits is another object.
	Outcome high = call_builtin(F::FUNC_INSTANCE_FROM_ID, { int64_t(id | (uint64_t(1) << 32)) });
	// An unknown id gives a null of type OBJECT, not nil, so type and pointer are checked
	// separately.
	EXPECT_EQ(high.ret.get_type(), Variant::OBJECT);
	EXPECT_EQ(high.ret.get_object(), nullptr);

	// Keeps referring to the object after memdelete, so the second validity check has to notice
	// that it is gone.
	Variant held = obj;
	EXPECT_TRUE(same(call_builtin(F::FUNC_IS_INSTANCE_VALID, { held }).ret, true));
	memdelete(obj);
	EXPECT_TRUE(same(call_builtin(F::FUNC_IS_INSTANCE_VALID, { held }).ret, false));
	Outcome freed = call_builtin(F::FUNC_INSTANCE_FROM_ID, { id });
	EXPECT_EQ(freed.ret.get_type(), Variant::OBJECT);
	EXPECT_EQ(freed.ret.get_object(), nullptr);

	for (const Variant &not_object : { Variant(), Variant(5), Variant(Variant(static_cast<Object *>(nullptr))) }) {
		EXPECT_TRUE(same(call_builtin(F::FUNC_IS_INSTANCE_VALID, { not_object }).ret, false));
	}
}

TEST(BuiltinObjects, Bytes2varDecodesObjectsOnlyWhenAsked) {
	Ref<Reference> counted = memnew(Reference);
	Variant encoded = call_builtin(F::FUNC_VAR2BYTES, { Variant(counted) }).ret;
	ASSERT_EQ(encoded.get_type(), Variant::POOL_BYTE_ARRAY);

	// Leaving out the second argument must behave like false: both forms refuse the encoded object
	// with an error.
	for (const std::vector<Variant> &args : { std::vector<Variant>{ encoded }, std::vector<Variant>{ encoded, false } }) {
		Outcome refused = call_builtin(F::FUNC_BYTES2VAR, args);
		EXPECT_EQ(refused.error.error, CE::CALL_INVALID_ARGUMENT);
		EXPECT_TRUE(same(refused.ret, "Not enough bytes for decoding bytes, or invalid format."));
	}
	Outcome allowed = call_builtin(F::FUNC_BYTES2VAR, { encoded, true });
	EXPECT_EQ(allowed.error.error, CE::CALL_OK);
	ASSERT_NE(allowed.ret.get_object(), nullptr);
	EXPECT_EQ(allowed.ret.get_object()->get_class(), "Reference");
	// Decoding builds a new instance of the class and does not hand back the original.
	EXPECT_NE(allowed.ret.get_object(), counted.ptr());
}

// Nil and a null object are both accepted and give nil, in contrast to a value such as 5, which is
// rejected as an invalid argument.
TEST(BuiltinObjects, Inst2dictOfNothing) {
	EXPECT_TRUE(same(call_builtin(F::FUNC_INST2DICT, { Variant() }).ret, Variant()));
	Outcome null_object = call_builtin(F::FUNC_INST2DICT, { Variant(static_cast<Object *>(nullptr)) });
	EXPECT_EQ(null_object.error.error, CE::CALL_OK);
	EXPECT_TRUE(same(null_object.ret, Variant()));
}

} // namespace
