/*
 * Checks that messages pushed into a MessageQueue come out in order, with the right arguments and
 * reports, by driving the real queue and comparing text. Recorder objects turn whatever the queue
 * delivers into journal entries, while a Reports object on the stack captures printed lines and
 * errors for as long as it lives. The queue is a singleton, so the fixture removes the shared one
 * before a test, owns its replacement during it and puts a new shared one back afterwards. A
 * typical test makes recorders, pushes messages, calls flush() on the queue and compares the
 * journal with the expected strings.
 */
#include "core/message_queue.h"

#include "core/error_macros.h"
#include "core/object_db.h"
#include "core/reference.h"
#include "core/print_string.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The returned std::string is built before the temporary from utf8() is destroyed, so the raw
// pointer never outlives its buffer.
std::string to_std(const String &p_text) {
	return p_text.utf8().get_data();
}

// Everything printed and reported while it lives.
class Reports {
public:
	// One report that went through the error print path.
	struct Report {
		std::string function; // where it was raised
		std::string file; // source path of that place
		std::string text; // the report itself
	};

	std::vector<std::string> lines; // print_line texts
	std::vector<Report> errors; // error and warning reports

	// The handlers are captureless lambdas that convert to plain function pointers, so the object
	// reaches them through userdata. Both structures must be filled in before they are registered.
	Reports() {
		print_handler.printfunc = [](void *p_self, const String &p_text, bool p_error) {
			// Prints flagged as errors are left out, which keeps lines limited to ordinary output
			// that tests can compare in full.
			if (!p_error) {
				static_cast<Reports *>(p_self)->lines.push_back(to_std(p_text));
			}
		};
		print_handler.userdata = this;
		error_handler.errfunc = [](void *p_self, const char *p_function, const char *p_file, int, const char *p_error, const char *, ErrorHandlerType) {
			static_cast<Reports *>(p_self)->errors.push_back({ p_function, p_file, p_error });
		};
		error_handler.userdata = this;
		add_print_handler(&print_handler);
		add_error_handler(&error_handler);
	}
	// The registered handlers are members of this object, so they have to be unregistered before
	// their memory goes away.
	~Reports() {
		remove_error_handler(&error_handler);
		remove_print_handler(&print_handler);
	}
	// A copy would carry userdata that still points at the original, and its destructor would
	// remove handlers that were never registered.
	Reports(const Reports &) = delete;
	Reports &operator=(const Reports &) = delete;

private:
	PrintHandlerList print_handler; // feeds lines
	ErrorHandlerList error_handler; // feeds errors
};

// Writes every call, set and notification it receives into a journal shared
// by all recorders, as "<name>.<method>(<args>)", "<name>.<property>=<value>"
// and "<name>!<number>". It answers every method name except "missing" and
// "free_and_fail", which deletes the recorder before it fails; "hook" runs
// on_hook after it is written down.
class Recorder : public Object {
	OXCLASS(Recorder, Object);

public:
	std::string name; // prefix of its journal entries
	std::vector<std::string> *journal = nullptr; // where entries go; null while made and destroyed
	std::function<void()> on_hook; // work done by a call to "hook"

	// Overriding call() lets a test use any method name without binding it, and lets it choose the
	// failure that the queue sees through r_error.
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		if (p_method == StringName("missing")) {
			r_error.error = Variant::CallError::CALL_INVALID_METHOD;
			return Variant();
		}
		if (p_method == StringName("free_and_fail")) {
			// Clearing the journal first keeps the pre-delete notification out of it. After
			// memdelete only r_error and the return value are touched, because no member exists
			// any more.
			journal = nullptr;
			memdelete(this);
			r_error.error = Variant::CallError::CALL_INVALID_METHOD;
			return Variant();
		}
		std::string entry = name + "." + to_std(p_method) + "(";
		for (int i = 0; i < p_argcount; i++) {
			entry += (i ? ", " : "") + to_std(*p_args[i]);
		}
		// The entry is written before the hook runs, so whatever the hook causes appears after
		// "hook" in the journal.
		journal->push_back(entry + ")");
		r_error.error = Variant::CallError::CALL_OK;
		if (p_method == StringName("hook") && on_hook) {
			on_hook();
		}
		return Variant();
	}

protected:
	static void _bind_methods() {}

	// Returning true marks the property as handled, so any name is accepted without being
	// declared.
	bool _set(const StringName &p_name, const Variant &p_value) {
		journal->push_back(name + "." + to_std(p_name) + "=" + to_std(p_value));
		return true;
	}

	void _notification(int p_what) {
		// Notifications also arrive while the object is being made and destroyed, when journal is
		// null; those are dropped.
		if (journal) {
			journal->push_back(name + "!" + std::to_string(p_what));
		}
	}
};

// Deletes a recorder without writing its pre-delete notification down.
struct RecorderDelete {
	void operator()(Recorder *p_recorder) const {
		p_recorder->journal = nullptr;
		memdelete(p_recorder);
	}
};
using RecorderPtr = std::unique_ptr<Recorder, RecorderDelete>;

// Header of a message: 64-bit id, name, two 16-bit fields.
const int HEADER_BYTES = 24;
// Each call argument or set value takes one whole Variant in the buffer after the header, so a
// call with two arguments needs HEADER_BYTES + 2 * VALUE_BYTES.
const int VALUE_BYTES = int(sizeof(Variant));

class MessageQueueTest : public testing::Test {
protected:
	std::vector<std::string> journal; // what the recorders received
	std::unique_ptr<MessageQueue> queue; // the live queue

	void make_queue(int p_size_kb) {
		// The old queue must be gone before the new one is constructed. The assignment alone would
		// build the new one first, while the singleton was still taken, and it would be refused.
		queue.reset();
		queue = std::make_unique<MessageQueue>(p_size_kb);
	}
	// The journal is attached only after memnew has finished, so notifications sent during
	// creation are not recorded. The recorder points into the fixture and must not outlive it.
	RecorderPtr make_recorder(const std::string &p_name) {
		RecorderPtr recorder(memnew(Recorder));
		recorder->name = p_name;
		recorder->journal = &journal;
		return recorder;
	}
	// Each test starts with a fresh queue in place of the shared one, and
	// leaves a fresh shared one behind.
	void SetUp() override {
		delete MessageQueue::get_singleton();
		make_queue(MessageQueue::DEFAULT_MAX_SIZE_KB);
	}
	void TearDown() override {
		queue.reset();
		// The pointer is not kept because the constructor registers the object as the singleton;
		// the next SetUp() finds and deletes it there.
		new MessageQueue;
	}
};

TEST_F(MessageQueueTest, RunsEverythingInQueuingOrder) {
	RecorderPtr a = make_recorder("a");
	RecorderPtr b = make_recorder("b");
	MessageQueue *mq = MessageQueue::get_singleton();
	ASSERT_EQ(mq, queue.get());
	EXPECT_EQ(mq->push_call(a.get(), "one"), OK);
	EXPECT_EQ(mq->push_call(a.get(), "two", 2), OK);
	EXPECT_EQ(mq->push_set(b.get(), "size", 7), OK);
	EXPECT_EQ(mq->push_call(a.get(), "three", "x", 3.5), OK);
	EXPECT_EQ(mq->push_notification(b.get(), 42), OK);
	// Pushing only stores the message; nothing reaches the target before flush().
	EXPECT_TRUE(journal.empty());
	mq->flush();
	EXPECT_EQ(journal, (std::vector<std::string>{ "a.one()", "a.two(2)", "b.size=7", "a.three(x, 3.5)", "b!42" }));
	journal.clear();
	mq->flush();
	EXPECT_TRUE(journal.empty());
}

TEST_F(MessageQueueTest, ConvenienceFormStopsAtFirstNil) {
	RecorderPtr a = make_recorder("a");
	// The arguments 1, nil, 3 give "a.f(1)": the 3 after the nil is lost. A leading nil gives no
	// arguments at all, and five values are the full set used here.
	const std::vector<std::string> expected = { "a.f(1)", "a.f()", "a.f(1, 2, 3, 4, 5)" };
	queue->push_call(a->get_instance_id(), "f", 1, Variant(), 3);
	queue->push_call(a->get_instance_id(), "f", Variant(), 2);
	queue->push_call(a->get_instance_id(), "f", 1, 2, 3, 4, 5);
	queue->flush();
	EXPECT_EQ(journal, expected);
}

TEST_F(MessageQueueTest, DeletedTargetsAreSkippedAndTheirValuesReleased) {
	RecorderPtr gone = make_recorder("gone");
	RecorderPtr kept = make_recorder("kept");
	Reference *held = memnew(Reference);
	ObjectID held_id = held->get_instance_id();
	{
		// The local Variant dies with this block, so afterwards only the copies inside the queue
		// keep the Reference alive. That makes its lifetime a probe for whether those copies are
		// released.
		Variant value(held);
		queue->push_set(gone.get(), "value", value);
		queue->push_call(gone.get(), "method", value, String("a heap string"));
		queue->push_notification(gone.get(), 3);
		queue->push_call(kept.get(), "after");
	}
	ASSERT_NE(ObjectDB::get_instance(held_id), nullptr);
	// The target is deleted between push and flush, so the queue has to find out at flush time
	// that the id no longer resolves.
	gone.reset();
	Reports reports;
	queue->flush();
	EXPECT_EQ(journal, (std::vector<std::string>{ "kept.after()" }));
	EXPECT_TRUE(reports.lines.empty());
	EXPECT_TRUE(reports.errors.empty());
	EXPECT_EQ(ObjectDB::get_instance(held_id), nullptr);
}

TEST_F(MessageQueueTest, CallQueuedDuringFlushRunsInTheSameFlushAfterEarlierOnes) {
	RecorderPtr a = make_recorder("a");
	// The new call is appended behind "queued_before", which is already waiting, and the running
	// flush goes on until it reaches it.
	a->on_hook = [&] { queue->push_call(a.get(), "queued_by_hook"); };
	queue->push_call(a.get(), "hook");
	queue->push_call(a.get(), "queued_before");
	queue->flush();
	EXPECT_EQ(journal, (std::vector<std::string>{ "a.hook()", "a.queued_before()", "a.queued_by_hook()" }));
}

TEST_F(MessageQueueTest, NestedFlushReturnsAtOnce) {
	RecorderPtr a = make_recorder("a");
	// The hook re-enters flush() while the outer one is still on the first message; each message
	// must still run exactly once and in order.
	a->on_hook = [&] { queue->flush(); };
	queue->push_call(a.get(), "hook");
	queue->push_call(a.get(), "next", 1);
	queue->push_set(a.get(), "p", 2);
	queue->flush();
	EXPECT_EQ(journal, (std::vector<std::string>{ "a.hook()", "a.next(1)", "a.p=2" }));
}

// Fills a 1 KiB buffer with argument-less calls, then pushes one more of
// each kind: the calls already queued still run.
TEST_F(MessageQueueTest, OverflowReportsAndDropsTheMessage) {
	struct Case {
		const char *kind; // what the last push is
		std::function<Error(MessageQueue *, Object *)> push; // the push that overflows
		std::string failed_line; // its report, before the target id
		const char *function; // where the error is raised
	};
	const Case cases[] = {
		{ "call", [](MessageQueue *p_q, Object *p_o) { return p_q->push_call(p_o, "late", 1); }, "Failed method: Recorder:late", "push_call" },
		{ "set", [](MessageQueue *p_q, Object *p_o) { return p_q->push_set(p_o, "late", 1); }, "Failed set: Recorder:late", "push_set" },
		{ "notification", [](MessageQueue *p_q, Object *p_o) { return p_q->push_notification(p_o, 9); }, "Failed notification: 9", "push_notification" },
	};
	// 1023 / 24 gives 42 messages, which use 1008 bytes. The next header would end at byte 1032,
	// past the 1024 available, so even a notification, which carries no value, overflows.
	const int fitting = (1024 - 1) / HEADER_BYTES; // strict fit: the last byte stays free
	for (const Case &c : cases) {
		SCOPED_TRACE(c.kind);
		make_queue(1);
		journal.clear();
		RecorderPtr a = make_recorder("a");
		for (int i = 0; i < fitting; i++) {
			ASSERT_EQ(queue->push_call(a.get(), "ping"), OK);
		}
		// Capturing starts after the buffer is filled, so the reports belong to the last push
		// alone.
		Reports reports;
		EXPECT_EQ(c.push(queue.get(), a.get()), ERR_OUT_OF_MEMORY);
		const std::string id = std::to_string(a->get_instance_id());
		// An overflow prints the failed message and then the queue statistics. The refused message
		// is not part of them: 1008 bytes and 42 "ping" calls are counted.
		EXPECT_EQ(reports.lines, (std::vector<std::string>{ c.failed_line + " target ID: " + id, "TOTAL BYTES: " + std::to_string(fitting * HEADER_BYTES), "NULL count: 0", "CALL ping: " + std::to_string(fitting) }));
		ASSERT_EQ(reports.errors.size(), 1u);
		EXPECT_EQ(reports.errors[0].text, "Method/Function Failed, returning: ERR_OUT_OF_MEMORY");
		EXPECT_EQ(reports.errors[0].function, c.function);
		EXPECT_EQ(reports.errors[0].file, "core/message_queue.cpp");
		queue->flush();
		EXPECT_EQ(journal, std::vector<std::string>(size_t(fitting), "a.ping()"));
	}
}

TEST_F(MessageQueueTest, OverflowNamesNoClassForADeletedTarget) {
	// With no room at all the first push overflows, which triggers the report without filling
	// anything.
	make_queue(0);
	RecorderPtr a = make_recorder("a");
	// The id is read while the recorder exists, since it is needed after the deletion. The class
	// name cannot be looked up then, which leaves nothing before the colon in the report.
	const ObjectID id = a->get_instance_id();
	a.reset();
	Reports reports;
	EXPECT_EQ(queue->push_call(id, "m"), ERR_OUT_OF_MEMORY);
	ASSERT_FALSE(reports.lines.empty());
	EXPECT_EQ(reports.lines[0], "Failed method: :m target ID: " + std::to_string(id));
}

TEST_F(MessageQueueTest, FitTestIsStrict) {
	struct Case {
		int arguments; // of the only call in a 3 KiB buffer
		Error result; // of pushing it
	};
	const int buffer = 3 * 1024;
	const int exact = (buffer - HEADER_BYTES) / VALUE_BYTES; // ends at the last byte + 1
	// The case only tests the boundary if the arguments fill the buffer to the byte. With a
	// 24-byte Variant, (3072 - 24) / 24 is exactly 127; a size that does not divide evenly stops
	// the test here.
	ASSERT_EQ(HEADER_BYTES + exact * VALUE_BYTES, buffer);
	const Case cases[] = { { exact - 1, OK }, { exact, ERR_OUT_OF_MEMORY } };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.arguments);
		make_queue(3);
		RecorderPtr a = make_recorder("a");
		std::vector<Variant> values(size_t(c.arguments), Variant(1));
		// These point into values, which must not grow once the addresses are taken. The pointer
		// form of push_call is used because the count goes far beyond five.
		std::vector<const Variant *> pointers;
		for (const Variant &v : values) {
			pointers.push_back(&v);
		}
		Reports reports;
		EXPECT_EQ(queue->push_call(a->get_instance_id(), "m", pointers.data(), c.arguments), c.result);
	}
}

TEST_F(MessageQueueTest, NotificationNumbersOutside16BitsAreRefused) {
	struct Case {
		int number; // the notification
		Error result; // of pushing it
		const char *report; // the error printed, or null
	};
	// The accepted range is 0 to 32767, tested at both ends and one step outside each. The
	// expected texts contain the condition as written in the source, so renaming a parameter or
	// constant there changes them.
	const Case cases[] = {
		{ -1, ERR_INVALID_PARAMETER, "Condition ' p_notification < 0 ' is true. returned: ERR_INVALID_PARAMETER" },
		{ 32768, ERR_INVALID_PARAMETER, "Condition ' p_notification > MAX_NOTIFICATION ' is true. returned: ERR_INVALID_PARAMETER" },
		{ 0, OK, nullptr },
		{ 32767, OK, nullptr },
	};
	RecorderPtr a = make_recorder("a");
	std::vector<std::string> expected;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.number);
		Reports reports;
		EXPECT_EQ(queue->push_notification(a.get(), c.number), c.result);
		if (c.report) {
			ASSERT_EQ(reports.errors.size(), 1u);
			EXPECT_EQ(reports.errors[0].text, c.report);
		} else {
			EXPECT_TRUE(reports.errors.empty());
			// Only accepted numbers are expected in the journal, so the final flush also proves
			// that refused ones left nothing behind.
			expected.push_back("a!" + std::to_string(c.number));
		}
	}
	queue->flush();
	EXPECT_EQ(journal, expected);
}

// A deferred connection queues with error reporting; call_deferred without.
TEST_F(MessageQueueTest, FailedCallIsReportedForDeferredSignalsOnly) {
	RecorderPtr source = make_recorder("source");
	RecorderPtr target = make_recorder("target");
	source->add_user_signal(MethodInfo("fired"));
	ASSERT_EQ(source->connect("fired", target.get(), "missing", Vector<Variant>(), Object::CONNECT_DEFERRED), OK);
	Reports reports;
	// Emitting succeeds because a deferred connection merely queues the call; the missing method
	// shows up only at flush().
	EXPECT_EQ(source->emit_signal("fired", 5), OK);
	EXPECT_TRUE(reports.errors.empty());
	queue->flush();
	ASSERT_EQ(reports.errors.size(), 1u);
	const Variant arg(5);
	const Variant *args[] = { &arg };
	Variant::CallError error;
	error.error = Variant::CallError::CALL_INVALID_METHOD;
	// The expected text is rebuilt from the same target, method, argument and error code, so the
	// test does not depend on the wording of the call error.
	EXPECT_EQ(reports.errors[0].text, "Error calling deferred method: " + to_std(Variant::get_call_error_text(target.get(), "missing", args, 1, error)));
	EXPECT_EQ(reports.errors[0].function, "_call_function");
	EXPECT_EQ(reports.errors[0].file, "core/message_queue.cpp");

	reports.errors.clear();
	target->call_deferred("missing", 5);
	queue->flush();
	EXPECT_TRUE(reports.errors.empty());
	EXPECT_TRUE(journal.empty());
}

TEST_F(MessageQueueTest, FailedCallThatFreedItsTargetIsReportedWithoutIt) {
	// Ownership is given up here because the call deletes the recorder itself; a RecorderPtr would
	// delete it a second time.
	Recorder *target = make_recorder("target").release();
	// The last argument asks for failures to be reported, as a deferred signal connection does.
	queue->push_call(target->get_instance_id(), "free_and_fail", nullptr, 0, true);
	Reports reports;
	queue->flush();
	ASSERT_EQ(reports.errors.size(), 1u);
	// The target is gone by the time the text is made, so it is named "null" instead of by its
	// class.
	EXPECT_EQ(reports.errors[0].text, "Error calling deferred method: 'null::free_and_fail': Method not found.");
}

TEST_F(MessageQueueTest, ArgumentCountOutside16BitsIsRefused) {
	RecorderPtr a = make_recorder("a");
	const Variant value(1);
	// One value is shared by every pointer, and there is one pointer more than the limit, so the
	// array really covers the larger refused count.
	std::vector<const Variant *> args(MessageQueue::MAX_ARGUMENTS + 1, &value);
	for (int count : { -1, int(args.size()) }) {
		SCOPED_TRACE(count);
		Reports reports;
		EXPECT_EQ(queue->push_call(a->get_instance_id(), "m", args.data(), count), ERR_INVALID_PARAMETER);
		ASSERT_EQ(reports.errors.size(), 1u);
		EXPECT_EQ(reports.errors[0].text, "Condition ' p_argcount < 0 || p_argcount > MAX_ARGUMENTS ' is true. returned: ERR_INVALID_PARAMETER");
	}
	// The largest permitted count also has to fit the default buffer, otherwise this would be an
	// overflow instead of OK.
	EXPECT_EQ(queue->push_call(a->get_instance_id(), "m", args.data(), MessageQueue::MAX_ARGUMENTS), OK);
	queue->flush();
	EXPECT_EQ(journal.size(), 1u);
}

TEST_F(MessageQueueTest, SelfRequeuingCallEndsInOverflow) {
	make_queue(1);
	RecorderPtr a = make_recorder("a");
	int runs = 0;
	Error last = OK;
	// Each run queues its successor, and the space of finished messages is not reused while the
	// flush is going on. The first push and 41 from the hook fill the 42 places; the push made by
	// run 42 fails and ends the chain.
	a->on_hook = [&] {
		runs++;
		last = queue->push_call(a.get(), "hook");
	};
	queue->push_call(a.get(), "hook");
	Reports reports;
	queue->flush();
	EXPECT_EQ(last, ERR_OUT_OF_MEMORY);
	EXPECT_EQ(runs, (1024 - 1) / HEADER_BYTES);
	ASSERT_EQ(reports.errors.size(), 1u);
	EXPECT_EQ(reports.errors[0].text, "Method/Function Failed, returning: ERR_OUT_OF_MEMORY");
	ASSERT_FALSE(reports.lines.empty());
	EXPECT_EQ(reports.lines[0], "Failed method: Recorder:hook target ID: " + std::to_string(a->get_instance_id()));
	// The messages already run are not counted as waiting.
	EXPECT_EQ(reports.lines.size(), 3u);
	// The buffer is empty again and usable.
	a->on_hook = nullptr;
	journal.clear();
	EXPECT_EQ(queue->push_call(a.get(), "m"), OK);
	queue->flush();
	EXPECT_EQ(journal, (std::vector<std::string>{ "a.m()" }));
}

TEST_F(MessageQueueTest, StatisticsCountWaitingMessagesByKindAndKey) {
	RecorderPtr a = make_recorder("a");
	RecorderPtr gone = make_recorder("gone");
	queue->push_call(a.get(), "zeta_stat");
	queue->push_set(a.get(), "prop_stat", 1);
	queue->push_call(a.get(), "alpha_stat", 1, 2);
	queue->push_notification(a.get(), 30);
	queue->push_call(a.get(), "zeta_stat");
	queue->push_notification(a.get(), 4);
	queue->push_call(gone.get(), "zeta_stat");
	gone.reset();
	Reports reports;
	queue->statistics();
	// Seven messages were pushed, and three values: one for the set and two for "alpha_stat". The
	// message to the deleted target still occupies its bytes and is included.
	const int bytes = 7 * HEADER_BYTES + 3 * VALUE_BYTES;
	// Names are in StringName order, which follows the order of interning.
	EXPECT_EQ(reports.lines, (std::vector<std::string>{ "Object was deleted while awaiting a callback", "TOTAL BYTES: " + std::to_string(bytes), "NULL count: 1", "SET prop_stat: 1", "CALL zeta_stat: 2", "CALL alpha_stat: 1", "NOTIFY 4: 1", "NOTIFY 30: 1" }));
	EXPECT_TRUE(journal.empty());
	queue->flush();
	// Statistics consumed nothing: the six messages with a living target still run.
	EXPECT_EQ(journal.size(), 6u);
	EXPECT_EQ(queue->get_max_buffer_usage(), bytes);
	queue->push_call(a.get(), "m");
	queue->flush();
	// The maximum is a high-water mark, so a later and smaller load leaves it unchanged.
	EXPECT_EQ(queue->get_max_buffer_usage(), bytes);
}

TEST_F(MessageQueueTest, SecondQueueIsRefused) {
	Reports reports;
	// This one is destroyed at the end of the test body, before TearDown() replaces the fixture's
	// queue.
	MessageQueue second(1);
	EXPECT_EQ(MessageQueue::get_singleton(), queue.get());
	ASSERT_EQ(reports.errors.size(), 1u);
	// The condition is printed after macro expansion, and __null is what NULL expands to with GCC
	// and Clang.
	EXPECT_EQ(reports.errors[0].text, "Condition ' singleton != __null ' is true.");
}

TEST_F(MessageQueueTest, DestructorReleasesWhatIsQueued) {
	RecorderPtr a = make_recorder("a");
	Reference *held = memnew(Reference);
	ObjectID held_id = held->get_instance_id();
	// The temporary Variant ends with this statement, so the queued copy is what keeps the
	// Reference alive for the next push.
	queue->push_call(a.get(), "m", Variant(held), String("text"));
	queue->push_set(a.get(), "p", Variant(held));
	// Destroying the queue must release both stored references without delivering the messages,
	// and must clear the singleton.
	queue.reset();
	EXPECT_EQ(MessageQueue::get_singleton(), nullptr);
	EXPECT_EQ(ObjectDB::get_instance(held_id), nullptr);
	EXPECT_TRUE(journal.empty());
}

TEST_F(MessageQueueTest, SizeOutOfRangeIsClamped) {
	struct Case {
		int size_kb; // asked for
		const char *report; // the warning
	};
	const Case cases[] = {
		{ -5, "Message queue size -5 KiB is out of range; using 0 KiB." },
		{ MessageQueue::MAX_SIZE_KB + 1, "Message queue size 1048577 KiB is out of range; using 1048576 KiB." },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.size_kb);
		// Freeing the singleton before capture starts leaves the size warning as the only report;
		// otherwise the refusal of a second queue would be reported as well.
		queue.reset();
		Reports reports;
		queue = std::make_unique<MessageQueue>(c.size_kb);
		ASSERT_EQ(reports.errors.size(), 1u);
		EXPECT_EQ(reports.errors[0].text, c.report);
	}
}

TEST_F(MessageQueueTest, ZeroSizeQueueOverflowsEveryPush) {
	make_queue(0);
	RecorderPtr a = make_recorder("a");
	Reports reports;
	// Even a bare header needs 24 bytes, so nothing fits. The flush that follows has to cope with
	// an empty buffer.
	EXPECT_EQ(queue->push_notification(a.get(), 1), ERR_OUT_OF_MEMORY);
	queue->flush();
	EXPECT_TRUE(journal.empty());
}

TEST_F(MessageQueueTest, OtherThreadsMayQueueDuringFlushes) {
	const int count = 2000;
	RecorderPtr a = make_recorder("a");
	std::atomic<bool> done{ false };
	std::thread producer([&] {
		for (int i = 0; i < count; i++) {
			// A full buffer makes the push fail, so the producer retries until a flush on the main
			// thread has made room. No number is skipped, which the final comparison relies on.
			while (queue->push_call(a.get(), "n", i) != OK) {
				std::this_thread::yield();
			}
		}
		done = true;
	});
	// Calls run on the thread that flushes, so only the main thread writes to the journal and it
	// needs no lock.
	while (!done) {
		queue->flush();
	}
	producer.join();
	// Messages pushed after the last flush in the loop may still be waiting when done is seen, so
	// one more flush is needed after the join.
	queue->flush();
	ASSERT_EQ(journal.size(), size_t(count));
	for (int i = 0; i < count; i++) {
		// With a single producer the queuing order is the counting order, so any lost, repeated or
		// swapped message shows up as a mismatch.
		EXPECT_EQ(journal[size_t(i)], "a.n(" + std::to_string(i) + ")");
	}
}

} // namespace
