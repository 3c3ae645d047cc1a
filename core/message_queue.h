#pragma once

// The deferred-call queue: calls and property sets addressed to objects by
// instance id, run in queuing order when the queue is flushed. A target
// deleted before the flush is skipped.

#include "core/error_list.h"
#include "core/variant.h"

#include <mutex>
#include <vector>

class MessageQueue {
	// One queued call or property set.
	struct Message {
		ObjectID instance_id = 0; // the target
		StringName target; // method or property name
		std::vector<Variant> args; // call arguments, or the one value of a set
		bool is_set = false; // a property set rather than a call
		bool show_error = false; // report a failed call
	};

	static MessageQueue *singleton; // the queue while one exists
	std::vector<Message> messages; // in queuing order
	std::mutex mutex; // guards messages

	void _call_function(Object *p_target, const Message &p_message);

public:
	static MessageQueue *get_singleton() { return singleton; }

	Error push_call(ObjectID p_id, const StringName &p_method, const Variant **p_args, int p_argcount, bool p_show_error = false);
	Error push_set(ObjectID p_id, const StringName &p_property, const Variant &p_value);
	// Runs everything queued, including what the running messages queue.
	void flush();

	MessageQueue();
	~MessageQueue();
};
