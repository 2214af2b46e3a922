// The simulated host's scenario helpers and ledger: numbers, field types and the field table
// (against docs/scenarios.md), hex and base64 bytes, UTF-8, and the ledger's counts and faults.

#include "Json.h"
#include "Ledger.h"
#include "Observer.h"
#include "ScenarioFields.h"
#include "Text.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using sim::json;

// ToU64 takes a JSON integer or a text in decimal or 0x notation, and GetU64 adds a default for an
// absent field. Texts matter for form IDs, as JSON has no hexadecimal numbers.
TEST(SimJson, NumbersFromIntegersAndTextsInCNotation)
{
    EXPECT_EQ(sim::ToU64(json(42), "x"), 42u);
    EXPECT_EQ(sim::ToU64(json("0x2705E4"), "x"), 0x2705E4u);
    // The largest 64-bit value still fits. The same number plus one is among the refused texts
    // below, so an overflow must throw and not wrap round to 0.
    EXPECT_EQ(sim::ToU64(json("18446744073709551615"), "x"), 18446744073709551615u);
    for (const json& bad : { json(-1), json("-1"), json(""), json("12x"), json("0x"), json(1.5), json(true),
             json("18446744073709551616") }) {
        EXPECT_THROW((void)sim::ToU64(bad, "x"), sim::ScenarioError) << bad.dump();
    }
    EXPECT_EQ(sim::GetU64(json{ { "a", "7" } }, "a", 1), 7u);
    // The default stands in for an absent field only; the field that is there, a text, was
    // converted in the line before.
    EXPECT_EQ(sim::GetU64(json{ { "a", "7" } }, "b", 1), 1u);
    EXPECT_EQ(sim::Hex(0xABC), "0xABC");
}

TEST(SimJson, AFieldOfTheWrongTypeNamesItself)
{
    // Caught by hand because the wording counts: it has to name the field and show the value
    // found, so that the scenario's writer can find the mistake.
    try {
        (void)sim::Get<bool>(json{ { "twin", "yes" } }, "twin", false);
        FAIL();
    } catch (const sim::ScenarioError& e) {
        EXPECT_EQ(std::string(e.what()), "field \"twin\" has the wrong type: \"yes\"");
    }
    EXPECT_TRUE(sim::Get<bool>(json::array(), "twin", true));  // no object: the default
}

// A misspelt field, a wrong object or list, an unknown event kind and a 32-bit number that does
// not fit are refused by their path, whoever wrote the scenario.
TEST(SimScenarioFields, WhatNoScenarioHoldsIsRefusedByItsPath)
{
    // Each pair is a scenario and the start of its refusal. The number 1099511627776 is 2 to the
    // power of 40: cut to 32 bits it would become 0 and pass as a valid wait, so the range must be
    // checked before the conversion.
    const std::pair<const char*, const char*> cases[] = {
        { R"({"platfrom": "steam"})", "unknown field platfrom" },
        { R"({"actors": [{"inDialog": true}]})", "unknown field actors[0].inDialog" },
        { R"({"extender": {"versions": {"messagin": 2}}})", "unknown field extender.versions.messagin" },
        { R"({"ui": {"menus": [null, {"takeAll": {"type": "string", "manged": true}}]}})",
            "unknown field ui.menus[1].takeAll.manged" },
        { R"({"ui": {"menus": [{"variables": {"root1.x": {"tpye": "int"}}}]}})",
            "unknown field ui.menus[0].variables.root1.x.tpye" },
        { R"({"actors": [{}, {"referenceName": {"text": "x", "forward": 1}}]})",
            "unknown field actors[1].referenceName.forward" },
        { R"({"events": [{"event": "message", "type": 2}, {"event": "modelSetup", "cuont": 2}]})",
            "unknown field events[1].cuont" },
        // A field of one event is no field of another.
        { R"({"events": [{"event": "gameLoad", "count": 2}]})", "unknown field events[0].count" },
        { R"({"events": [{"event": "setMenus", "menus": [{"nmae": "x"}]}]})", "unknown field events[0].menus[0].nmae" },
        { R"({"otherPlugins": [{"file": "a.dll", "present": false}]})", "unknown field otherPlugins[0].present" },
        { R"({"events": [{"event": "wiat"}]})",
            "events[0].event: 'wiat' is no event; the events are message, gameLoad, ini, loadsDuringSetUps, "
            "modelSetup, setBase, setMenus, probe, wait" },
        { R"({"events": [{"type": 2}]})", "events[0].event: null is no event" },
        { R"({"events": [{"event": "wait", "ms": 1099511627776}]})",
            "events[0].ms: 1099511627776 is out of range (0 to 4294967295)" },
        { R"({"events": [{"event": "wait", "ms": -1}]})", "events[0].ms: -1 is out of range" },
        { R"({"events": [{"event": "wait", "ms": "5"}]})", "events[0].ms: a whole number, not a text" },
        { R"({"ui": 5})", "ui: an object, not a number" },
        { R"({"actors": {"formId": 1}})", "actors: a list, not an object" },
        { R"({"events": [7]})", "events[0]: an event is an object, not a number" },
        { "[]", "a scenario is a JSON object" },
    };
    for (const auto& [scenario, refusal] : cases) {
        try {
            sim::CheckFields(json::parse(scenario));
            // Records the failure and goes on, so one run shows every scenario that was wrongly
            // taken.
            ADD_FAILURE() << scenario << " was taken";
        } catch (const sim::ScenarioError& e) {
            // Only as much of the message is compared as the case gives. That lets the -1 case
            // stop at "is out of range" without repeating the limits.
            EXPECT_EQ(std::string(e.what()).substr(0, std::strlen(refusal)), refusal) << scenario;
        }
    }
}

TEST(SimScenarioFields, EveryDocumentedShapeAndEverySharedScenarioIsTaken)
{
    // Covers the places where names are free, such as variables, sites and the plugin's record,
    // along with both forms of takeAll and referenceName, null for an absent player, and
    // 4294967295, the largest wait that fits.
    EXPECT_NO_THROW(sim::CheckFields(json::parse(R"({
        "ui": {"menus": [null, {"takeAll": false,
            "variables": {"root1.x": 3, "root1.y": {"type": "int", "value": 1}}}]},
        "actors": [{"referenceName": "Sam"}, {"referenceName": {"text": null, "forwards": 2}}],
        "player": null, "menuModel": {"sites": {"anything": "redirect"}},
        "plugin": {"file": "x.dll", "record": {"name": "any record field is the harness's", "later": 1}},
        "events": [{"event": "wait", "ms": 4294967295}, {"event": "probe", "dll": "P.dll", "function": "F"}]
    })")));
    std::size_t files = 0;
    for (const char* folder : { "sim/scenarios", "tests/wine/scenarios" }) {
        // Every entry of the two folders is parsed as a scenario, so a file of another kind put
        // there fails this test.
        for (const auto& entry :
            std::filesystem::directory_iterator(std::filesystem::path(BREVANTH_SOURCE_DIR) / folder)) {
            std::ifstream in{ entry.path() };
            EXPECT_NO_THROW(sim::CheckFields(json::parse(in))) << entry.path();
            ++files;
        }
    }
    // Two empty folders would otherwise pass without a single scenario checked.
    EXPECT_GT(files, 0u);
}

TEST(SimText, HexadecimalAndBase64Bytes)
{
    using Bytes = std::vector<std::uint8_t>;
    // Blanks and line breaks may stand between bytes and both letter cases count. The two digits
    // of one byte may not be parted, which is why "0 2" is refused below.
    EXPECT_EQ(sim::FromHex("02000000 0a1B\nff"), (Bytes{ 2, 0, 0, 0, 0x0A, 0x1B, 0xFF }));
    EXPECT_EQ(sim::FromHex(""), Bytes{});
    for (const char* bad : { "0", "0 2", "0g", "0x02" }) {
        EXPECT_EQ(sim::FromHex(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(sim::FromBase64("AgAAAA=="), (Bytes{ 2, 0, 0, 0 }));
    // The padding may be left out: six characters carry 36 bits, enough for the same four bytes
    // with four bits over.
    EXPECT_EQ(sim::FromBase64("AgAAAA"), (Bytes{ 2, 0, 0, 0 }));
    EXPECT_EQ(sim::FromBase64("QUJD\nREVG"), (Bytes{ 'A', 'B', 'C', 'D', 'E', 'F' }));
    // In turn: a lone character, too few bits for a byte; one character left over after a full
    // group of four; data after the padding; a character outside the alphabet.
    for (const char* bad : { "Q", "QUJDR", "QQ=A", "QU*D" }) {
        EXPECT_EQ(sim::FromBase64(bad), std::nullopt) << bad;
    }
}

TEST(SimText, Utf8ToUtf16)
{
    // Sequences of one, two, three and four bytes. The last lies above U+FFFF and becomes a
    // surrogate pair, so the four characters give five UTF-16 units.
    EXPECT_EQ(sim::Utf8ToUtf16("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), std::u16string(u"a\u00E9\u20AC\U0001F600"));
    // In turn: a sequence cut short, a wrong second byte, an encoded surrogate, a value above
    // U+10FFFF, and a byte UTF-8 never uses. Each refuses the whole text; nothing is replaced or
    // skipped.
    for (const char* bad : { "\xC3", "\xC3\x28", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF" }) {
        EXPECT_EQ(sim::Utf8ToUtf16(bad), std::nullopt);
    }
}

namespace
{
    struct LedgerFixture : ::testing::Test
    {
        // Unique to this process and test: other test processes and build trees share the folder.
        std::filesystem::path path = std::filesystem::temp_directory_path() /
            (std::string("sim-ledger-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                std::to_string(::getpid()) + ".jsonl");
        // The order of the members counts: the observer is built from path and the ledger from the
        // observer, and members are initialised in the order they are declared.
        sim::Observer observer{ path.string() };
        sim::Ledger ledger{ observer };

        // The members are destroyed after this body, so the file is removed while the observer
        // still exists. POSIX lets a file be removed while it is open.
        ~LedgerFixture() override { std::filesystem::remove(path); }
    };
}

TEST_F(LedgerFixture, CountsPerEventAndLookUpsInOrder)
{
    ledger.Count(sim::Op::formById);
    ledger.Count(sim::Op::formById);
    ledger.Count(sim::Op::getVariable);
    ledger.FormLookedUp(0x14);
    ledger.FormLookedUp(0x7);
    ledger.HandleLookedUp(0x100);
    // Calls are summed by name, and an operation never called has no entry. Look-ups stay a list
    // in call order, so 0x14 comes before 0x7.
    const json expected = { { "calls", { { "formById", 2 }, { "getVariable", 1 } } }, { "formLookups", { 0x14, 0x7 } },
        { "handleLookups", { 0x100 } } };
    EXPECT_EQ(ledger.CallLog(), expected);
    // CallLog only reads, so the same log is still there to take. Taking it empties the ledger,
    // and the next log has an empty object and empty lists, not nulls or absent fields.
    EXPECT_EQ(ledger.TakeCallLog(), expected);
    EXPECT_EQ(ledger.CallLog(),
        (json{ { "calls", json::object() }, { "formLookups", json::array() }, { "handleLookups", json::array() } }));
}

TEST_F(LedgerFixture, ResourcesOutstandingFromManyThreads)
{
    // Four threads of 1000 rounds each: 4000 strings taken and none given back, 4000 locks taken
    // and given back. An update lost between threads would show as a smaller number.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                ledger.Took(sim::Resource::fixedString);
                ledger.Took(sim::Resource::lock);
                ledger.Gave(sim::Resource::lock);
            }
        });
    }
    // The totals are exact only once all threads have ended.
    for (auto& thread : threads) {
        thread.join();
    }
    ledger.Took(sim::Resource::reference);
    ledger.Gave(sim::Resource::fixedString);
    // Outstanding is taken less given: 4000 strings less the one released above leave 3999, and
    // the one reference is still out.
    EXPECT_EQ(ledger.Outstanding(),
        (json{ { "fixedStrings", { { "made", 4000 }, { "released", 1 }, { "outstanding", 3999 } } },
            { "references", { { "lookedUp", 1 }, { "released", 0 }, { "outstanding", 1 } } },
            { "locks", { { "taken", 4000 }, { "released", 4000 }, { "outstanding", 0 } } } }));
}

TEST_F(LedgerFixture, FaultsAreKeptAndWrittenAtOnce)
{
    ledger.Fault("first");
    ledger.Fault("second");
    EXPECT_EQ(ledger.Faults(), json({ "first", "second" }));
    // The ledger and its observer are still alive here, so the lines must already be in the file
    // and not wait in a buffer until the end. A fault just before a crash would otherwise be lost.
    std::ifstream in(path);
    std::vector<json> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(json::parse(line));
    }
    // Stops the test here if a line is missing, as the next check reads lines[0].
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (json{ { "kind", "fault" }, { "text", "first" } }));
}

namespace
{
    // The texts between backquotes in a_text.
    std::vector<std::string> Quoted(const std::string& a_text)
    {
        std::vector<std::string> quoted;
        for (auto open = a_text.find('`'); open != std::string::npos; open = a_text.find('`', open)) {
            // A backquote without a partner ends the search, and what was found before it is kept.
            // "`a.b`, `.c`" gives "a.b" and ".c".
            const auto close = a_text.find('`', open + 1);
            if (close == std::string::npos) {
                break;
            }
            quoted.push_back(a_text.substr(open + 1, close - open - 1));
            // Moves past the closing backquote, so that the loop's next find doesn't take it for
            // an opening one.
            open = close + 1;
        }
        return quoted;
    }

    // The fields docs/scenarios.md documents, by sim::FieldPaths() paths, each with its text: a
    // field table row's first cell ("`a.b`", "`a.b`, `.c`" for a.c, "menu `name`" for the shape
    // menu; a section may set its tables' shape), the events table, and paragraphs "`path`:".
    std::map<std::string, std::string> DocumentedFields(const std::string& a_text)
    {
        // The sections whose tables describe a shared shape, by table within the section.
        const std::map<std::pair<std::string, int>, std::string> shapes{
            { { "Forms", 0 }, "forms[]." },
            { { "The player, the actors and the menu actor", 0 }, "actor." },
            { { "The UI, the registries and the model", 1 }, "value." },
        };
        std::map<std::string, std::string> documented;
        std::istringstream lines{ a_text };
        std::string line, section, kind;
        // Counts the field tables within a section from 0, so it starts at -1 and each field
        // header raises it by one. Together with the section's title it is the key into shapes.
        int table = -1;
        while (std::getline(lines, line)) {
            if (line.starts_with("#")) {
                section = line.substr(line.find(' ') + 1);
                table = -1;
            }
            if (!line.starts_with("|")) {
                // A line that is no table row ends the table, so the next line starting with "|"
                // is read as a header.
                kind.clear();
                const auto close = line.find("`:");
                // The quoted text must consist of letters, dots and brackets right up to its
                // closing backquote. "`plugin.cuts`: a typo" documents plugin.cuts, while a
                // paragraph opening with some other quoted text is passed over.
                if (line.starts_with("`") && close != std::string::npos &&
                    line.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.[]", 1) == close) {
                    documented[line.substr(1, close - 1)] = line;
                }
                continue;
            }
            if (kind.empty()) {
                // The table's header; the record table's fields are the harness's.
                kind = line.starts_with("| Field | Offset") ? "record"
                    : line.starts_with("| Event |")         ? "event"
                    : line.starts_with("| Field |")         ? "field"
                                                            : "other";
                // Only field tables count, so an event or record table added to a section doesn't
                // shift the numbers in shapes.
                table += kind == "field" ? 1 : 0;
                continue;
            }
            if (line.starts_with("|---") || kind == "record" || kind == "other") {
                continue;
            }
            const auto second = line.find('|', 1);
            const std::string first = line.substr(1, second - 1);
            const auto names = Quoted(first);
            if (kind == "event") {
                // The second cell lists the event's fields, taken from between the second and the
                // third bar.
                const std::string fields = line.substr(second + 1, line.find('|', second + 1) - second - 1);
                for (const auto& field : Quoted(fields)) {
                    const auto name = field.substr(0, field.find(':'));
                    // A quoted null is a value and a dotted name belongs to a nested shape, so
                    // neither becomes a field of the event. An entry such as `ms: n` was cut at
                    // its colon and is stored as "event wait.ms".
                    if (name != "null" && name.find('.') == std::string::npos) {
                        documented["event " + names.at(0) + "." + name] = line;
                    }
                }
                continue;
            }
            const auto shape = shapes.find({ section, table });
            std::string prefix = shape != shapes.end() ? shape->second : "";
            // A word before the first backquote names the shape and overrides the section's: the
            // cell "menu `name`" gives menu.name.
            if (const auto word = first.find_first_not_of(' '); first[word] != '`') {
                prefix = first.substr(word, first.find(' ', word) - word) + ".";
            }
            // Holds the last full path, for names that start with a dot: after a.b, ".c" replaces
            // the last part and gives a.c. It is emptied for each row, so a short form can't refer
            // to the row above.
            std::string previous;
            for (const auto& name : names) {
                const auto path =
                    name.starts_with(".") ? previous.substr(0, previous.rfind('.')) + name : prefix + name;
                documented[path] = line;
                previous = path;
            }
        }
        return documented;
    }

    // Where the table and the text disagree: a documented field the table lacks, or a field read
    // whole with no row of its own nor a mention in its nearest documented parent's.
    std::vector<std::string> FieldsDocumentedApart(const std::string& a_text)
    {
        const auto documented = DocumentedFields(a_text);
        const auto fields = sim::FieldPaths();
        std::vector<std::string> apart;
        for (const auto& [path, row] : documented) {
            if (!fields.contains(path)) {
                apart.push_back("documented, not a field: " + path);
            }
        }
        for (const auto& [path, whole] : fields) {
            // Fields not marked whole are skipped, as are those with an entry of their own. The
            // rest must be named by a parent.
            if (!whole || documented.contains(path)) {
                continue;
            }
            const auto dot = path.rfind('.');
            const auto name = path.substr(dot + 1);
            bool named = false;
            // Climbs from the field towards the root and stops at the first documented parent,
            // whether or not that one names the field. For extender.failMemory.reservations it
            // tries extender.failMemory first, and extender only if that has no entry.
            for (auto above = path.substr(0, dot == std::string::npos ? 0 : dot); !above.empty() && !named;) {
                // A list's parent path ends in "[]", but its text may be filed under the plain
                // name, so the brackets go before the look-up.
                if (above.ends_with("[]")) {
                    above.resize(above.size() - 2);
                }
                if (const auto row = documented.find(above); row != documented.end()) {
                    // The name must stand in double quotes or backquotes, so a word of the running
                    // text or part of a longer name doesn't count as documenting it.
                    named = row->second.find('"' + name + '"') != std::string::npos ||
                        row->second.find('`' + name + '`') != std::string::npos;
                    break;
                }
                const auto up = above.rfind('.');
                // Without a dot left the path becomes empty and the loop ends. That is how "event
                // wait.ms" is reported once the wait row is gone: "event wait" itself is never an
                // entry.
                above.resize(up == std::string::npos ? 0 : up);
            }
            if (!named) {
                apart.push_back("a field, not documented: " + path);
            }
        }
        return apart;
    }

    std::string ReadText(const std::filesystem::path& a_path)
    {
        std::ifstream in{ a_path, std::ios::binary };
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }
}

TEST(SimScenarioFields, TheDocumentedFieldsAreTheTable)
{
    const auto text = ReadText(std::filesystem::path(BREVANTH_SOURCE_DIR) / "docs" / "scenarios.md");
    EXPECT_EQ(FieldsDocumentedApart(text), std::vector<std::string>{});

    // The check itself: a row taken out, a row added, a field named only in its parent's row.
    const auto without = [&](const std::string& a_row) {
        // Works on a copy, so each case differs from the real text in one place only. As the
        // unchanged text has no differences, the one difference must be the whole result.
        auto changed = text;
        const auto at = changed.find(a_row);
        EXPECT_NE(at, std::string::npos) << a_row;
        // Erases from the start of the row through its line break; a blank line left behind would
        // split the table, and the row after it would be read as a header.
        return changed.erase(at, changed.find('\n', at) + 1 - at);
    };
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        { without("| `extender.holdLog` |"), { "a field, not documented: extender.holdLog" } },
        { without("| `position` |"), { "a field, not documented: actor.position" } },
        { without("| `wait` |"), { "a field, not documented: event wait.ms" } },
        { text + "\n## More\n\n| Field | Meaning |\n|---|---|\n| `extender.holdLogs` | a typo |\n",
            { "documented, not a field: extender.holdLogs" } },
        { text + "\n`plugin.cuts`: a typo\n", { "documented, not a field: plugin.cuts" } },
    };
    for (const auto& [changed, apart] : cases) {
        EXPECT_EQ(FieldsDocumentedApart(changed), apart);
    }
    auto unnamed = text;
    const auto at = unnamed.find("\"reservations\": n");
    ASSERT_NE(at, std::string::npos);
    // The 14 characters are the name and its two quotes: 12 letters and 2. The parent's row stays,
    // so only the missing mention can cause the report.
    unnamed.replace(at, 14, "\"reserved\"");
    EXPECT_EQ(FieldsDocumentedApart(unnamed),
        std::vector<std::string>{ "a field, not documented: extender.failMemory.reservations" });
}
