#include "core/message_queue.h"

#include "core/error_macros.h"
#include "core/object.h"
#include "core/object_db.h"

MessageQueue *MessageQueue::singleton = nullptr;

MessageQueue::MessageQueue() {
	ERR_FAIL_COND(singleton != NULL);
	singleton = this;
}

MessageQueue::~MessageQueue() {
	if (singleton == this) {
		singleton = nullptr;
	}
}

Error MessageQueue::push_call(ObjectID p_id, const StringName &p_method, const Variant **p_args, int p_argcount, bool p_show_error) {
	Message m;
	m.instance_id = p_id;
	m.target = p_method;
	for (int i = 0; i < p_argcount; i++) {
		m.args.push_back(*p_args[i]);
	}
	m.show_error = p_show_error;
	std::lock_guard<std::mutex> lock(mutex);
	messages.push_back(std::move(m));
	return OK;
}

Error MessageQueue::push_set(ObjectID p_id, const StringName &p_property, const Variant &p_value) {
	Message m;
	m.instance_id = p_id;
	m.target = p_property;
	m.args.push_back(p_value);
	m.is_set = true;
	std::lock_guard<std::mutex> lock(mutex);
	messages.push_back(std::move(m));
	return OK;
}

void MessageQueue::_call_function(Object *p_target, const Message &p_message) {
	std::vector<const Variant *> args;
	for (const Variant &arg : p_message.args) {
		args.push_back(&arg);
	}
	Variant::CallError ce;
	p_target->call(p_message.target, args.data(), int(args.size()), ce);
	if (p_message.show_error && ce.error != Variant::CallError::CALL_OK) {
		ERR_PRINT("Error calling deferred method: " + Variant::get_call_error_text(p_target, p_message.target, args.data(), int(args.size()), ce));
	}
}

void MessageQueue::flush() {
	for (size_t i = 0;; i++) {
		Message m;
		{
			std::lock_guard<std::mutex> lock(mutex);
			if (i >= messages.size()) {
				messages.clear();
				return;
			}
			m = std::move(messages[i]);
		}
		Object *target = ObjectDB::get_instance(m.instance_id);
		if (!target) {
			continue;
		}
		if (m.is_set) {
			target->set(m.target, m.args[0]);
		} else {
			_call_function(target, m);
		}
	}
}
