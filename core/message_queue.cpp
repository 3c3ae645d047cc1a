/*
 * Stores deferred calls, property sets and notifications in one fixed byte buffer and runs them in
 * order when flush is called. A push checks the space and appends a header followed by its
 * argument values, all under the mutex. Flush walks the buffer from read_pos to buffer_end,
 * releasing the mutex while a message runs, so running code can queue more. Targets are kept as
 * object IDs and looked up again at run time, which lets an object die while messages for it wait.
 */
#include "core/message_queue.h"

#include "core/error_macros.h"
#include "core/object.h"
#include "core/object_db.h"
#include "core/os/mutex.h"
#include "core/print_string.h"

#include <map>
#include <new>
#include <vector>

MessageQueue *MessageQueue::singleton = nullptr;

// --- Set-up ---

uint32_t MessageQueue::_size_in_bytes(int p_size_kb) {
	// Clamped before the multiplication by 1024; a negative size becomes 0, which leaves the queue
	// without a buffer.
	int size_kb = p_size_kb < 0 ? 0 : (p_size_kb > MAX_SIZE_KB ? int(MAX_SIZE_KB) : p_size_kb);
	if (size_kb != p_size_kb) {
		WARN_PRINT("Message queue size " + itos(p_size_kb) + " KiB is out of range; using " + itos(size_kb) + " KiB.");
	}
	return uint32_t(size_kb) * 1024;
}

uint8_t *MessageQueue::_allocate(uint32_t p_size) {
	uint8_t *failptr = nullptr;
	// A zero size gives null without a report, while a failed allocation reports first.
	if (p_size == 0) {
		return failptr;
	}
	uint8_t *mem = new (std::nothrow) uint8_t[p_size];
	ERR_FAIL_COND_V(!mem, failptr);
	return mem;
}

MessageQueue::MessageQueue(int p_max_size_kb) {
	// A second queue stops here, before it creates a mutex or buffer, and the first stays the
	// singleton.
	ERR_FAIL_COND(singleton != NULL);
	singleton = this;
	mutex = Mutex::create();
	uint32_t size = _size_in_bytes(p_max_size_kb);
	buffer = _allocate(size);
	// With no buffer the capacity is 0, so _fits refuses every message and nothing is written
	// through the null pointer.
	buffer_size = buffer ? size : 0;
}

MessageQueue::~MessageQueue() {
	// Messages before read_pos were already destroyed by flush. The rest need explicit
	// destruction, because deleting a byte array runs no Message or Variant destructors.
	for (uint32_t pos = read_pos; pos < buffer_end;) {
		Message *message = _message_at(pos);
		pos += _length_of(*message);
		_destroy(message);
	}
	if (singleton == this) {
		singleton = nullptr;
	}
	delete[] buffer;
	delete mutex;
}

// --- Buffer layout ---

void MessageQueue::_lock() const {
	if (mutex) {
		mutex->lock();
	}
}

void MessageQueue::_unlock() const {
	if (mutex) {
		mutex->unlock();
	}
}

// Strict: the last byte of the buffer is never used.
bool MessageQueue::_fits(int p_values) const {
	// The sum is done in 64 bits so that it cannot wrap. With 1000 of 1024 bytes used, a message
	// of 24 bytes is refused.
	return uint64_t(buffer_end) + _space_for(p_values) < buffer_size;
}

MessageQueue::Message *MessageQueue::_message_at(uint32_t p_offset) const {
	return std::launder(reinterpret_cast<Message *>(buffer + p_offset));
}

Variant *MessageQueue::_values_of(Message *p_message) {
	// The values sit directly behind the header, in argument order.
	return std::launder(reinterpret_cast<Variant *>(reinterpret_cast<uint8_t *>(p_message) + sizeof(Message)));
}

int MessageQueue::_value_count(const Message &p_message) {
	// A notification stores its number in count, so without this test number 30 would be taken for
	// 30 stored values.
	return (p_message.type & TYPE_MASK) == TYPE_NOTIFICATION ? 0 : p_message.count;
}

Variant *MessageQueue::_append(ObjectID p_id, const StringName &p_target, uint16_t p_type, int16_t p_count) {
	// The caller must hold the mutex and have checked _fits. It must also construct the p_count
	// values before unlocking, since buffer_end already covers them.
	Message *message = new (buffer + buffer_end) Message{ p_id, p_target, p_type, p_count };
	buffer_end += _length_of(*message);
	return _values_of(message);
}

void MessageQueue::_destroy(Message *p_message) {
	Variant *values = _values_of(p_message);
	// Values go first, because their number is read from the header.
	for (int i = 0; i < _value_count(*p_message); i++) {
		values[i].~Variant();
	}
	p_message->~Message();
}

String MessageQueue::_class_of(ObjectID p_id) {
	Object *object = ObjectDB::get_instance(p_id);
	return object ? object->get_class() : String();
}

String MessageQueue::_target_text(ObjectID p_id) {
	return " target ID: " + String::num_uint64(p_id);
}

// --- Queuing ---

Error MessageQueue::push_call(ObjectID p_id, const StringName &p_method, const Variant **p_args, int p_argcount, bool p_show_error) {
	// Checked before the count is narrowed to int16_t for the header.
	ERR_FAIL_COND_V(p_argcount < 0 || p_argcount > MAX_ARGUMENTS, ERR_INVALID_PARAMETER);
	MutexLock lock(mutex);
	if (!_fits(p_argcount)) {
		print_line("Failed method: " + _class_of(p_id) + ":" + String(p_method) + _target_text(p_id));
		// Takes the mutex again while this method holds it, so the mutex has to be recursive.
		statistics();
		ERR_FAIL_V(ERR_OUT_OF_MEMORY);
	}
	// The kind and the flag share one field, so readers mask with TYPE_MASK before comparing.
	uint16_t type = TYPE_CALL | (p_show_error ? FLAG_SHOW_ERROR : 0);
	Variant *values = _append(p_id, p_method, type, int16_t(p_argcount));
	for (int i = 0; i < p_argcount; i++) {
		// Copies into raw memory with placement new; assignment would need a live Variant there.
		new (values + i) Variant(*p_args[i]);
	}
	return OK;
}

Error MessageQueue::push_call(ObjectID p_id, const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	const Variant *args[] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	int argcount = 0;
	// The first NIL ends the list: (1, NIL, 3) queues one argument. To pass NIL itself, use the
	// overload that takes an array and a count.
	while (argcount < 5 && args[argcount]->get_type() != Variant::NIL) {
		argcount++;
	}
	return push_call(p_id, p_method, args, argcount, false);
}

Error MessageQueue::push_call(Object *p_object, const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	ERR_FAIL_NULL_V(p_object, ERR_INVALID_PARAMETER);
	// Only the ID is queued, never the pointer.
	return push_call(p_object->get_instance_id(), p_method, p_arg1, p_arg2, p_arg3, p_arg4, p_arg5);
}

Error MessageQueue::push_set(ObjectID p_id, const StringName &p_property, const Variant &p_value) {
	MutexLock lock(mutex);
	if (!_fits(1)) {
		print_line("Failed set: " + _class_of(p_id) + ":" + String(p_property) + _target_text(p_id));
		statistics();
		ERR_FAIL_V(ERR_OUT_OF_MEMORY);
	}
	new (_append(p_id, p_property, TYPE_SET, 1)) Variant(p_value);
	return OK;
}

Error MessageQueue::push_set(Object *p_object, const StringName &p_property, const Variant &p_value) {
	ERR_FAIL_NULL_V(p_object, ERR_INVALID_PARAMETER);
	return push_set(p_object->get_instance_id(), p_property, p_value);
}

Error MessageQueue::push_notification(ObjectID p_id, int p_notification) {
	ERR_FAIL_COND_V(p_notification < 0, ERR_INVALID_PARAMETER);
	// The number has to fit the int16_t count field.
	ERR_FAIL_COND_V(p_notification > MAX_NOTIFICATION, ERR_INVALID_PARAMETER);
	MutexLock lock(mutex);
	if (!_fits(0)) {
		print_line("Failed notification: " + itos(p_notification) + _target_text(p_id));
		statistics();
		ERR_FAIL_V(ERR_OUT_OF_MEMORY);
	}
	_append(p_id, StringName(), TYPE_NOTIFICATION, int16_t(p_notification));
	return OK;
}

Error MessageQueue::push_notification(Object *p_object, int p_notification) {
	ERR_FAIL_NULL_V(p_object, ERR_INVALID_PARAMETER);
	return push_notification(p_object->get_instance_id(), p_notification);
}

// --- Running ---

void MessageQueue::flush() {
	_lock();
	// A flush requested by a running message returns at once; the outer loop reaches whatever was
	// queued.
	if (flushing) {
		_unlock();
		return;
	}
	flushing = true;
	if (buffer_end > buffer_max_used) {
		buffer_max_used = buffer_end;
	}
	read_pos = 0;
	// buffer_end is read again under the lock on each pass, so messages queued meanwhile run in
	// this same flush. Their space is not reused until the end, so a call that keeps queuing
	// itself repeats until the buffer is full.
	while (read_pos < buffer_end) {
		Message *message = _message_at(read_pos);
		// Advanced before unlocking, so that statistics does not look at a message that is running
		// or destroyed.
		read_pos += _length_of(*message);
		// The message is the flush's own now; what it queues goes behind it.
		_unlock();
		_run(message);
		_lock();
	}
	// Reset under the same lock that found the queue empty, so no push can slip in between and be
	// lost.
	buffer_end = 0;
	read_pos = 0;
	flushing = false;
	_unlock();
}

void MessageQueue::_run(Message *p_message) {
	Object *target = ObjectDB::get_instance(p_message->instance_id);
	// A message whose target is gone is dropped, but its values are still destroyed below.
	if (target) {
		Variant *values = _values_of(p_message);
		switch (p_message->type & TYPE_MASK) {
			case TYPE_CALL:
				_call_function(target, p_message->target, values, p_message->count, p_message->type & FLAG_SHOW_ERROR);
				break;
			case TYPE_NOTIFICATION:
				target->notification(p_message->count);
				break;
			case TYPE_SET:
				target->set(p_message->target, values[0]);
				break;
		}
	}
	_destroy(p_message);
}

void MessageQueue::_call_function(Object *p_target, const StringName &p_method, const Variant *p_args, int p_argcount, bool p_show_error) {
	const Variant *stack_args[CALL_ARGS_ON_STACK];
	std::vector<const Variant *> heap_args;
	const Variant **argptrs = stack_args;
	// The vector is declared outside this block because argptrs points into it until the error
	// text is built.
	if (p_argcount > CALL_ARGS_ON_STACK) {
		heap_args.resize(size_t(p_argcount));
		argptrs = heap_args.data();
	}
	for (int i = 0; i < p_argcount; i++) {
		argptrs[i] = p_args + i;
	}
	// Taken before the call, since p_target may dangle afterwards.
	const ObjectID id = p_target->get_instance_id();
	Variant::CallError error;
	p_target->call(p_method, argptrs, p_argcount, error);
	if (p_show_error && error.error != Variant::CallError::CALL_OK) {
		// The call may have freed its target: name its class only while it lives.
		Object *target = ObjectDB::get_instance(id) == p_target ? p_target : nullptr;
		ERR_PRINT("Error calling deferred method: " + Variant::get_call_error_text(target, p_method, argptrs, p_argcount, error));
	}
}

// --- Diagnostics ---

void MessageQueue::statistics() {
	std::map<StringName, int> set_count; // by property name
	std::map<StringName, int> call_count; // by method name
	std::map<int, int> notify_count; // by notification number
	int null_count = 0;

	MutexLock lock(mutex);
	// Starts at read_pos, so during a flush only waiting messages are counted.
	for (uint32_t pos = read_pos; pos < buffer_end;) {
		Message *message = _message_at(pos);
		pos += _length_of(*message);
		if (!ObjectDB::get_instance(message->instance_id)) {
			print_line("Object was deleted while awaiting a callback");
			null_count++;
			// Messages to deleted objects count only as null, not under their name or number.
			continue;
		}
		switch (message->type & TYPE_MASK) {
			case TYPE_CALL:
				call_count[message->target]++;
				break;
			case TYPE_NOTIFICATION:
				notify_count[message->count]++;
				break;
			case TYPE_SET:
				set_count[message->target]++;
				break;
		}
	}

	// Measured from the start of the buffer, so during a flush it includes messages that have
	// already run.
	print_line("TOTAL BYTES: " + itos(buffer_end));
	print_line("NULL count: " + itos(null_count));
	for (const auto &[name, count] : set_count) {
		print_line("SET " + String(name) + ": " + itos(count));
	}
	for (const auto &[name, count] : call_count) {
		print_line("CALL " + String(name) + ": " + itos(count));
	}
	for (const auto &[number, count] : notify_count) {
		print_line("NOTIFY " + itos(number) + ": " + itos(count));
	}
}

int MessageQueue::get_max_buffer_usage() const {
	MutexLock lock(mutex);
	// In bytes, as recorded when a flush starts; before the first flush, pushes do not show here.
	return int(buffer_max_used);
}
