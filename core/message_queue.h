#pragma once

// The process-wide queue of deferred work: method calls, property sets and
// notifications addressed to objects by instance id. Messages are built in
// place, back to back, in one buffer allocated when the queue is made, and
// run in the order they were queued when the queue is flushed. A target
// deleted before the flush is skipped, since it is looked up by id.
//
// Any thread may queue. flush runs on the main thread and holds the mutex
// only while it takes a message, never while the message runs, so a message
// may queue more work; that work runs in the same flush. Nothing is ever
// moved back to the start of the buffer before a flush ends, so work that
// keeps queuing itself fills the buffer and ends in an overflow report
// instead of running for ever. A flush called while one is running (from
// inside a message, or from another thread) returns at once: the running
// flush already takes care of everything queued.

#include "core/variant.h"

class Mutex;
class Object;

class MessageQueue {
public:
	enum {
		DEFAULT_MAX_SIZE_KB = 1024, // default of "memory/limits/message_queue/max_size_kb"
		MAX_SIZE_KB = 1024 * 1024, // larger sizes are clamped: 1 GiB keeps byte offsets in 32 bits
		MAX_ARGUMENTS = INT16_MAX, // arguments of one call; the count is stored in 16 bits
		MAX_NOTIFICATION = INT16_MAX, // notification numbers are stored in 16 bits
	};

private:
	enum {
		TYPE_CALL,
		TYPE_NOTIFICATION,
		TYPE_SET,
		FLAG_SHOW_ERROR = 1 << 14, // report a failed call
		TYPE_MASK = FLAG_SHOW_ERROR - 1, // the kind bits
		CALL_ARGS_ON_STACK = 16, // argument lists up to this long are built without allocating
	};

	// The header of one queued message. A call's arguments or a set's value
	// follow it in the buffer as Variants; a notification has none.
	struct Message {
		ObjectID instance_id = 0; // the target object
		StringName target; // method or property name; empty for a notification
		uint16_t type = 0; // kind in the low 14 bits, plus FLAG_SHOW_ERROR
		int16_t count = 0; // call: arguments; set: 1; notification: its number
	};
	static_assert(sizeof(Message) % alignof(Variant) == 0, "values follow the header aligned");

	static MessageQueue *singleton; // the live queue, or null

	uint8_t *buffer = nullptr; // the messages, back to back; null when the size is 0
	uint32_t buffer_size = 0; // capacity in bytes
	uint32_t buffer_end = 0; // offset of the first free byte
	uint32_t buffer_max_used = 0; // largest buffer_end seen when a flush started
	uint32_t read_pos = 0; // offset of the first message a running flush has not taken yet
	bool flushing = false; // a flush is running
	Mutex *mutex = nullptr; // guards everything above; null before the platform is set up

	static uint32_t _size_in_bytes(int p_size_kb);
	static uint8_t *_allocate(uint32_t p_size);
	// The target's class name when it still exists, else empty.
	static String _class_of(ObjectID p_id);
	static String _target_text(ObjectID p_id);
	static uint32_t _space_for(int p_values) { return uint32_t(sizeof(Message) + sizeof(Variant) * p_values); }

	void _lock() const;
	void _unlock() const;
	bool _fits(int p_values) const;
	Message *_message_at(uint32_t p_offset) const;
	static Variant *_values_of(Message *p_message);
	static int _value_count(const Message &p_message);
	static uint32_t _length_of(const Message &p_message) { return _space_for(_value_count(p_message)); }
	// Builds a header at buffer_end and returns where its values go.
	Variant *_append(ObjectID p_id, const StringName &p_target, uint16_t p_type, int16_t p_count);
	void _run(Message *p_message);
	static void _destroy(Message *p_message);
	void _call_function(Object *p_target, const StringName &p_method, const Variant *p_args, int p_argcount, bool p_show_error);

public:
	static MessageQueue *get_singleton() { return singleton; }

	Error push_call(ObjectID p_id, const StringName &p_method, const Variant **p_args, int p_argcount, bool p_show_error = false);
	// Takes the arguments up to, not including, the first Nil one; no error report.
	Error push_call(ObjectID p_id, const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	Error push_call(Object *p_object, const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	Error push_set(ObjectID p_id, const StringName &p_property, const Variant &p_value);
	Error push_set(Object *p_object, const StringName &p_property, const Variant &p_value);
	Error push_notification(ObjectID p_id, int p_notification);
	Error push_notification(Object *p_object, int p_notification);

	// Runs everything queued, including what the running messages queue.
	void flush();
	// Prints a count of the waiting messages by kind and name.
	void statistics();
	int get_max_buffer_usage() const;

	// A size of 0 allocates nothing and every push overflows.
	explicit MessageQueue(int p_max_size_kb = DEFAULT_MAX_SIZE_KB);
	MessageQueue(const MessageQueue &) = delete;
	MessageQueue &operator=(const MessageQueue &) = delete;
	// Releases what is still queued without running it.
	~MessageQueue();
};
