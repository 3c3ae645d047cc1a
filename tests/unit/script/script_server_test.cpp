// The language registry and the global class table with its settings form.

#include "script_test_util.h"

#include <array>

namespace {

using ScriptServerTest = ScriptTest;

// Fills the registry to its limit, goes one beyond it, and then removes languages again. The
// expected indices are offset by one because the fixture's language comes first.
TEST_F(ScriptServerTest, LanguageRegistry) {
	// The fixture's language is index 0; fill the other fifteen slots.
	std::array<TestLanguage, ScriptServer::MAX_LANGUAGES> more;
	// The loop tries sixteen registrations for fifteen free slots. Entries 0 to 14 take indices 1
	// to 15, and entry 15 is refused with the error checked below.
	for (int i = 0; i < ScriptServer::MAX_LANGUAGES; i++) {
		more[i].name = "L" + itos(i);
		ScriptServer::register_language(&more[i]);
	}
	EXPECT_EQ(ScriptServer::get_language_count(), ScriptServer::MAX_LANGUAGES);
	EXPECT_NE(take_errors().find("Condition ' _language_count >= MAX_LANGUAGES ' is true."), std::string::npos);
	EXPECT_EQ(ScriptServer::get_language(15), &more[14]);

	// Unregistering moves the last language into the freed index.
	ScriptServer::unregister_language(&more[0]);
	// Index 1 belonged to more[0] and now holds the former last entry, so an index is not a
	// lasting handle to a language.
	EXPECT_EQ(ScriptServer::get_language(1), &more[14]);
	EXPECT_EQ(ScriptServer::get_language_count(), 15);
	// This entry was refused earlier, so the registry does not know it and the count stays at 15.
	ScriptServer::unregister_language(&more[15]);
	EXPECT_EQ(ScriptServer::get_language_count(), 15) << "an unknown language is ignored";

	EXPECT_EQ(ScriptServer::get_language(15), nullptr);
	EXPECT_NE(take_errors().find("Index p_idx=15 out of size (_language_count=15)"), std::string::npos);
	// Entry 0 is already out. The rest must leave before the array is destroyed, because the
	// registry holds pointers to its elements.
	for (int i = 1; i < 15; i++) {
		ScriptServer::unregister_language(&more[i]);
	}
	EXPECT_EQ(ScriptServer::get_language_count(), 1);
}

TEST_F(ScriptServerTest, LanguagesAreStartedAndStoppedInOrder) {
	TestLanguage second;
	second.name = "Second";
	ScriptServer::register_language(&second);
	ScriptServer::init_languages();
	ScriptServer::thread_enter();
	ScriptServer::finish_languages();
	// The language lives on this test's stack, so it has to leave the registry before the function
	// returns.
	ScriptServer::unregister_language(&second);
	// Languages are finished in the order they were registered, not in reverse.
	EXPECT_EQ(script_log(), (std::vector<std::string>{ "init TestLang", "init Second", "thread_enter TestLang", "thread_enter Second", "finish TestLang", "finish Second" }));
}

TEST_F(ScriptServerTest, GlobalClassTableRoundTrip) {
	ScriptServer::add_global_class("Enemy", "Node", "TestLang", "res://enemy.tsc");
	ScriptServer::add_global_class("Boss", "Enemy", "TestLang", "res://old.tsc");
	// Adding a known name again replaces its entry. Four additions, one replacement and one
	// removal leave the two classes expected below.
	ScriptServer::add_global_class("Boss", "Enemy", "TestLang", "res://boss.tsc");
	ScriptServer::add_global_class("Gone", "Node", "TestLang", "res://gone.tsc");
	ScriptServer::remove_global_class("Gone");
	ScriptServer::save_global_classes();
	EXPECT_EQ(take_errors(), "");

	// A fresh start reads the table back from the project file; an entry
	// without all four keys, or no dictionary at all, is skipped.
	ScriptServer::finish_languages();
	EXPECT_FALSE(ScriptServer::is_global_class("Enemy"));
	reload_settings();
	Array classes = settings->get_setting("_global_script_classes");
	ASSERT_EQ(classes.size(), 2);
	// The "base" key is left out on purpose, which makes this the incomplete entry.
	Dictionary partial;
	partial["class"] = "Partial";
	partial["language"] = "TestLang";
	partial["path"] = "res://partial.tsc";
	classes.push_back(partial);
	classes.push_back(42);
	settings->set_setting("_global_script_classes", classes);
	ScriptServer::init_languages();

	Vector<StringName> names;
	ScriptServer::get_global_class_list(&names);
	ASSERT_EQ(names.size(), 2);
	// "Enemy" comes before "Boss", so the list follows the order of addition and is not sorted by
	// name.
	EXPECT_EQ(names[0], StringName("Enemy"));
	EXPECT_EQ(names[1], StringName("Boss"));
	EXPECT_EQ(ScriptServer::get_global_class_path("Boss"), "res://boss.tsc");
	EXPECT_EQ(ScriptServer::get_global_class_base("Boss"), StringName("Enemy"));
	EXPECT_EQ(ScriptServer::get_global_class_language("Enemy"), StringName("TestLang"));
	EXPECT_FALSE(ScriptServer::is_global_class("Partial"));
}

TEST_F(ScriptServerTest, UnknownGlobalClass) {
	struct Case {
		std::function<bool()> empty_result; // runs the query, true when the result is empty
		const char *message; // the condition error it prints
	};
	const Case cases[] = {
		{ [] { return ScriptServer::get_global_class_path("Nope").empty(); }, "Condition ' !global_classes.has(p_class) ' is true. returned: String()" },
		{ [] { return ScriptServer::get_global_class_base("Nope") == StringName(); }, "Condition ' !global_classes.has(p_class) ' is true. returned: String()" },
		{ [] { return ScriptServer::get_global_class_language("Nope") == StringName(); }, "Condition ' !global_classes.has(p_class) ' is true. returned: StringName()" },
	};
	for (const Case &c : cases) {
		EXPECT_TRUE(c.empty_result());
		// take_errors clears the text it returns, so each case is matched against its own message
		// and not one left by the case before.
		EXPECT_NE(take_errors().find(c.message), std::string::npos) << c.message;
	}
}

} // namespace
