// The settings file: the value rule, the path, and the reload with its logging transitions.

#include "Settings.h"
#include "SettingsFile.h"
#include "PluginLog.h"

#include <gmock/gmock.h>
#include "table_cases.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

namespace
{
    // The lines the reload writes, captured in place of the plugin's log.
    std::vector<std::string> g_lines;

    // Handed to LogReload as its sink. The level goes in front as a word, so the expected lines
    // cover it too.
    void CaptureLine(LogLevel a_level, const std::string& a_line, std::source_location)
    {
        g_lines.push_back((a_level == LogLevel::error ? "error " : "info ") + a_line);
    }

    using testing::ElementsAre;

    // The text has to be exactly "1" to turn a switch on: "01", "10" and "1 " turn it off just as
    // "true" does. Empty text is the one input that leaves the setting as it was.
    TEST(IniValue, OnlyOneTurnsOnAndEmptyKeeps)
    {
        struct Case
        {
            const char* text;
            // Most cases that end at 0 start from 1, so the 0 must have been written and not
            // merely left there. The two empty cases start from either value to show that both are
            // kept.
            std::uint8_t before;
            std::uint8_t after;
        };
        const Case cases[] = {
            { "1", 0, 1 },
            { "1", 1, 1 },
            { "0", 1, 0 },
            { "true", 1, 0 },
            { "yes", 1, 0 },
            { "2", 1, 0 },
            { "10", 1, 0 },
            { "01", 1, 0 },
            { "1 ", 1, 0 },
            { "", 1, 1 },
            { "", 0, 0 },
        };
        for (const auto& c : cases) {
            // The setting is changed in place through the argument, so each case works on its own
            // copy.
            std::uint8_t setting = c.before;
            ApplyIniSwitch(c.text, setting);
            // A std::uint8_t would be streamed as a character; the int makes it a number.
            EXPECT_EQ(setting, c.after) << '"' << c.text << "\" from " << int{ c.before };
        }
    }

    // A folder that is given is put in front of the name as it stands, and the one here already
    // ends in its separator.
    TEST(IniValue, PathUsesDefaultFolderWhenEmpty)
    {
        EXPECT_EQ(IniFilePath("Brevanth", ""), ".\\Data\\SFSE\\Plugins\\Brevanth.ini");
        EXPECT_EQ(IniFilePath("Other", "C:\\Games\\"), "C:\\Games\\Other.ini");
    }

    // The file as the profile functions answer for it: nullopt when it does not exist.
    std::optional<std::map<std::string, std::string>> g_file;
    // Each question to the profile in order, so a test can check what was read and also what was
    // not.
    std::vector<std::string> g_reads;

    // Holds no state of its own: the answers come from g_file, which a test sets before it calls
    // ReadSettings.
    struct FakeProfile
    {
        bool Exists() const
        {
            g_reads.push_back("exists");
            return g_file.has_value();
        }
        std::string String(std::string_view a_section, std::string_view a_key) const
        {
            // The section is recorded but plays no part in the lookup below, so a wrong section
            // shows in g_reads and not in the values read.
            g_reads.push_back(fmt::format("read {} {}", a_section, a_key));
            if (!g_file) {
                return {};
            }
            const auto it = g_file->find(std::string{ a_key });
            // A key that is absent and a key with an empty value give the same empty text, and by
            // the rule for empty text both keep the default.
            return it != g_file->end() ? it->second : std::string{};
        }
    };
    static_assert(SettingsProfile<FakeProfile>);

    // The five switches in the order the cases spell them, without iniMissing: { 1, 1, 0, 1, 0 }
    // is human and crew on, teammate off, switch on, logging off.
    struct Switches
    {
        std::uint8_t human, crew, teammate, dynamicSwitch, logging;

        static Switches Of(const Settings& a_s)
        {
            return { a_s.bDialogueTargetMustHaveHumanRace, a_s.bDialogueTargetMustHaveCrewKeyword,
                a_s.bDialogueTargetMustBePlayerTeammate, a_s.bDynamicallySwitchMenuModel, a_s.bLogging };
        }
        Settings Value(bool a_iniMissing = false) const
        {
            // Settings begins with logging where Switches ends with it. The members share one
            // type, so a mixed-up order would compile without a word.
            return { logging, human, crew, teammate, dynamicSwitch, a_iniMissing };
        }
        bool operator==(const Switches&) const = default;
    };

    // GoogleTest finds this by name when a comparison fails. The casts to int keep the values from
    // being printed as characters.
    void PrintTo(const Switches& a_s, std::ostream* a_os)
    {
        *a_os << "human " << int{ a_s.human } << " crew " << int{ a_s.crew } << " teammate " << int{ a_s.teammate }
              << " switch " << int{ a_s.dynamicSwitch } << " logging " << int{ a_s.logging };
    }

    // The lines expected between the two marks, with the values after the reload. Logging comes
    // last here, although it is the first key read.
    std::vector<std::string> Summary(Switches a_s)
    {
        const auto line = [](std::string a_text) { return "info [ReloadSettings] " + a_text; };
        return {
            line("reloaded settings >>>>>"),
            line(fmt::format("bDialogueTargetMustHaveHumanRace: {}", a_s.human)),
            line(fmt::format("bDialogueTargetMustHaveCrewKeyword: {}", a_s.crew)),
            line(fmt::format("bDialogueTargetMustBePlayerTeammate: {}", a_s.teammate)),
            line(fmt::format("bDynamicallySwitchMenuModel: {}", a_s.dynamicSwitch)),
            line(fmt::format("bLogging: {}", a_s.logging)),
            line("<<<<< reloaded settings"),
        };
    }

    const std::string kMissing = "info [ReloadSettings] Brevanth.ini doesn't exist";
    const std::string kTurnedOn = "info [ReloadSettings] logging has been turned on";
    const std::string kTurnedOff = "info [ReloadSettings] logging has been turned off";

    // Joins the parts in the order given; a single line is passed as a part of one, as in {
    // kTurnedOff }.
    std::vector<std::string> Lines(std::initializer_list<std::vector<std::string>> a_parts)
    {
        std::vector<std::string> lines;
        for (const auto& part : a_parts) {
            lines.insert(lines.end(), part.begin(), part.end());
        }
        return lines;
    }

    struct ReloadCase : table_cases::Case
    {
        Switches before;
        // nullopt is a file that does not exist, an empty map one that exists without keys. Both
        // give the default switches, but just the first sets iniMissing and, while logging was on,
        // writes kMissing.
        std::optional<std::map<std::string, std::string>> file;
        Switches after;
        std::vector<std::string> lines;
    };

    constexpr Switches kStartUp{ 1, 0, 0, 1, 1 };  // the built-in values, logging on from load
    // What a reload gives when no key is set. Logging is off here though it is on from load, so a
    // file that does not mention bLogging turns it off.
    constexpr Switches kDefaultsOff{ 1, 0, 0, 1, 0 };
    constexpr Switches kDefaultsOn{ 1, 0, 0, 1, 1 };
    // As the state before a reload it shows that nothing is carried over: a key left out goes back
    // to its default, not to the value held so far.
    constexpr Switches kOdd{ 0, 1, 1, 0, 1 };  // every behaviour switch away from its default

    class Reload : public testing::TestWithParam<ReloadCase>
    {
    protected:
        void SetUp() override
        {
            g_lines.clear();
            g_reads.clear();
        }
    };

    // The value the file gives, then the lines of the reload from the value before to it.
    TEST_P(Reload, SwitchesAndLines)
    {
        const auto& c = GetParam();
        // SetUp does not reset the file, so each test that reads sets its own.
        g_file = c.file;
        // The state before is not an input here; it matters just for the lines logged further
        // down.
        const Settings after = ReadSettings(FakeProfile{});
        EXPECT_EQ(Switches::Of(after), c.after);
        // Checked by itself because Of() leaves the flag out.
        EXPECT_EQ(after.iniMissing, !c.file.has_value());
        // The lines depend on logging before and after. Off to off writes nothing, not even for a
        // missing file. Off to on writes the turned-on line and then the summary, on to on the
        // summary alone, and on to off the summary and then the turned-off line.
        LogReload(c.before.Value(), after, &CaptureLine);
        EXPECT_EQ(g_lines, c.lines);
    }

    // In the first case the file sets the crew key alone: human and switch stay at their default
    // 1, teammate at 0, and logging drops from 1 to 0 because its key is absent, so the summary
    // ends with the turned-off line.
    INSTANTIATE_TEST_SUITE_P(Cases, Reload,
        testing::Values(ReloadCase{ "StartUpWithOnlyCrewKey", kStartUp,
                            std::map<std::string, std::string>{ { "bDialogueTargetMustHaveCrewKeyword", "1" } },
                            { 1, 1, 0, 1, 0 }, Lines({ Summary({ 1, 1, 0, 1, 0 }), { kTurnedOff } }) },
            ReloadCase{ "MissingFileWhileOn", kOdd, std::nullopt, kDefaultsOff,
                Lines({ { kMissing }, Summary(kDefaultsOff), { kTurnedOff } }) },
            ReloadCase{ "MissingFileWhileOff", { 0, 1, 1, 0, 0 }, std::nullopt, kDefaultsOff, {} },
            ReloadCase{ "OffToOnWritesTurnedOnFirst", { 1, 0, 0, 1, 0 },
                std::map<std::string, std::string>{ { "bLogging", "1" } }, kDefaultsOn,
                Lines({ { kTurnedOn }, Summary(kDefaultsOn) }) },
            ReloadCase{ "OnToOffWritesSummaryThenTurnedOff", kDefaultsOn,
                std::map<std::string, std::string>{ { "bLogging", "0" } }, kDefaultsOff,
                Lines({ Summary(kDefaultsOff), { kTurnedOff } }) },
            ReloadCase{ "OffStaysOffSilently", kDefaultsOff,
                std::map<std::string, std::string>{
                    { "bLogging", "0" }, { "bDialogueTargetMustBePlayerTeammate", "1" } },
                { 1, 0, 1, 1, 0 }, {} },
            ReloadCase{ "OnStaysOnWritesSummaryOnly", kDefaultsOn,
                std::map<std::string, std::string>{ { "bLogging", "1" } }, kDefaultsOn, Summary(kDefaultsOn) },
            ReloadCase{ "EmptyFileRestoresDefaultsAndTurnsLoggingOff", kOdd, std::map<std::string, std::string>{},
                kDefaultsOff, Lines({ Summary(kDefaultsOff), { kTurnedOff } }) },
            ReloadCase{ "EmptyValuesKeepDefaults", kOdd,
                std::map<std::string, std::string>{ { "bLogging", "" }, { "bDialogueTargetMustHaveHumanRace", "" },
                    { "bDynamicallySwitchMenuModel", "" } },
                kDefaultsOff, Lines({ Summary(kDefaultsOff), { kTurnedOff } }) },
            ReloadCase{ "NonOneValuesTurnOff", kDefaultsOn,
                std::map<std::string, std::string>{ { "bLogging", "true" },
                    { "bDialogueTargetMustHaveHumanRace", "yes" }, { "bDynamicallySwitchMenuModel", "true" },
                    { "bDialogueTargetMustHaveCrewKeyword", "2" } },
                { 0, 0, 0, 0, 0 }, Lines({ Summary({ 0, 0, 0, 0, 0 }), { kTurnedOff } }) },
            ReloadCase{ "EveryKeyOn", kDefaultsOff,
                std::map<std::string, std::string>{ { "bLogging", "1" }, { "bDialogueTargetMustHaveHumanRace", "1" },
                    { "bDialogueTargetMustHaveCrewKeyword", "1" }, { "bDialogueTargetMustBePlayerTeammate", "1" },
                    { "bDynamicallySwitchMenuModel", "1" } },
                { 1, 1, 1, 1, 1 }, Lines({ { kTurnedOn }, Summary({ 1, 1, 1, 1, 1 }) }) }),
        table_cases::Named());

    // The file exists but is empty, so each key is still asked for, once, after the check for the
    // file. This is also where the section name is checked. The fixture is used without a
    // parameter, so GetParam must not be called here.
    TEST_F(Reload, ReadsEveryKeyOfTheSettingsSectionInOrder)
    {
        g_file = std::map<std::string, std::string>{};
        (void)ReadSettings(FakeProfile{});
        EXPECT_THAT(g_reads,
            ElementsAre("exists", "read Settings bLogging", "read Settings bDialogueTargetMustHaveHumanRace",
                "read Settings bDialogueTargetMustHaveCrewKeyword", "read Settings bDialogueTargetMustBePlayerTeammate",
                "read Settings bDynamicallySwitchMenuModel"));
    }

    // Without a file the existence check is the sole question, and the defaults stand.
    TEST_F(Reload, MissingFileIsNotRead)
    {
        g_file.reset();
        (void)ReadSettings(FakeProfile{});
        EXPECT_THAT(g_reads, ElementsAre("exists"));
    }

    // The plugin's switches from load, and a reload's value assigned to them and read back.
    TEST(Settings, BuiltInValuesThenAssigned)
    {
        // Reads the plugin's shared settings, so it holds only while no earlier test has left
        // other values in them.
        EXPECT_EQ(Switches::Of(CurrentSettings()), kStartUp);
        EXPECT_FALSE(CurrentSettings().iniMissing);
        // Assigned with iniMissing true and expected back with it false: the flag tells of one
        // read of the file and is not part of the settings kept.
        AssignSettings(kOdd.Value(true));
        EXPECT_EQ(CurrentSettings(), kOdd.Value());
        // Puts the built-in values back, so later tests and a repeated run start from the same
        // state.
        AssignSettings(kStartUp.Value());
    }
}
