/*
 * Turns the text of a plugin log into sentences for the player and judges from file times how
 * current the log is. explain_log splits the text, parses each line and passes the readable ones
 * in order to a Teller, which dispatches on the function named in the line and gathers what
 * several lines say about one event before telling it. Its end method must run after the last
 * line, since a sentence may still be waiting. The parsed lines are views into the caller's text,
 * which must outlive them. judge_log_age is independent of all this and looks at times alone.
 */
#include "LogExplain.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include <fmt/format.h>

namespace check
{
    namespace
    {
        // One line as the plugin's pattern writes it: "[time] [logger] [level] [file:line] message".
        struct Line
        {
            std::string_view time;
            std::string_view level;
            std::string_view function;  // of a plugin line "[Function] text"; empty for the machinery's
            std::string_view text;
        };

        // Takes one "[field]" off the front of a_rest and returns its inside. The first ']' closes
        // it, so a field cannot hold that character itself. On failure a_rest is left untouched.
        std::optional<std::string_view> bracketed(std::string_view& a_rest)
        {
            if (!a_rest.starts_with('[')) {
                return std::nullopt;
            }
            const auto end = a_rest.find(']');
            if (end == std::string_view::npos) {
                return std::nullopt;
            }
            const auto field = a_rest.substr(1, end - 1);
            a_rest.remove_prefix(end + 1);
            return field;
        }

        // Tells a function name from other bracketed text: letters, digits and '_' only, and not
        // empty. An actor descriptor with its spaces and bars fails here.
        bool word(std::string_view a_text)
        {
            return !a_text.empty() && std::all_of(a_text.begin(), a_text.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
            });
        }

        // Takes "[12:00:01] [SFSE] [info] [a.cpp:42] [IsTESNPC] exiting | IsMenuOpen" apart into
        // the time, the level info, the function IsTESNPC and the text "exiting | IsMenuOpen". A
        // line of any other shape gives none, and explain_log counts it as unreadable.
        std::optional<Line> parse_line(std::string_view a_raw)
        {
            Line line;
            std::string_view rest = a_raw;
            std::optional<std::string_view> fields[4];
            for (auto& field : fields) {
                field = bracketed(rest);
                // Each field needs a space after it, the fourth too, so a line that breaks off
                // right behind its source field does not parse.
                if (!field || !rest.starts_with(' ')) {
                    return std::nullopt;
                }
                rest.remove_prefix(1);
            }
            const auto source = *fields[3];
            // The last colon is taken, since a source path may hold one of its own, as after a
            // drive letter. Behind it there must be digits and nothing else.
            const auto colon = source.rfind(':');
            if (*fields[1] != "SFSE" || colon == std::string_view::npos || colon + 1 == source.size() ||
                !std::all_of(source.begin() + colon + 1, source.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                return std::nullopt;
            }
            line.time = *fields[0];
            line.level = *fields[2];
            line.text = rest;
            // Works on a copy, so a message that merely begins with a bracket keeps its full text
            // and an empty function, and goes to machinery.
            if (std::string_view inner = rest; const auto function = bracketed(inner)) {
                if (word(*function) && inner.starts_with(' ')) {
                    line.function = *function;
                    line.text = inner.substr(1);
                }
            }
            return line;
        }

        // The lines end with "\r\n"; a "\n" alone lies inside a message (a box's text). A file
        // without any "\r\n" (converted by an editor, say) is split at "\n".
        std::vector<std::string_view> split_lines(std::string_view a_text, bool& a_cut)
        {
            const std::string_view end = a_text.find("\r\n") == std::string_view::npos ? "\n" : "\r\n";
            std::vector<std::string_view> lines;
            while (!a_text.empty()) {
                const auto at = a_text.find(end);
                // Text left over without a line end is still handed on as a last line, with a_cut
                // set. The flag is never set to false here; the caller must do that.
                if (at == std::string_view::npos) {
                    a_cut = true;
                    lines.push_back(a_text);
                    break;
                }
                lines.push_back(a_text.substr(0, at));
                a_text.remove_prefix(at + end.size());
            }
            return lines;
        }

        // A descriptor "[address | form ID | name | editor ID]" -> the name, or what stands for it.
        std::string name_of(std::string_view a_descriptor)
        {
            if (!a_descriptor.starts_with('[') || !a_descriptor.ends_with(']')) {
                return "an actor the log does not name";
            }
            std::vector<std::string_view> parts;
            std::string_view inner = a_descriptor.substr(1, a_descriptor.size() - 2);
            // Splits at " | ", so "[A | 14 | Guard | Left | GuardEd]" gives five parts. The first
            // two and the last have fixed places, and whatever lies between them is the name.
            for (std::size_t at; (at = inner.find(" | ")) != std::string_view::npos;) {
                parts.push_back(inner.substr(0, at));
                inner.remove_prefix(at + 3);
            }
            parts.push_back(inner);
            if (parts.size() < 4) {
                return "an actor the log does not name";
            }
            const auto first = parts[2].data();
            const auto last = parts[parts.size() - 2];
            // The parts are views into one text, so the distance from the start of the third to
            // the end of the last but one spans a name that holds " | " itself: here "Guard |
            // Left".
            const std::string_view name(first, static_cast<std::size_t>(last.data() + last.size() - first));
            if (name != "{unnamed}") {
                return std::string(name);
            }
            const auto editorId = parts.back();
            // Without a name the editor ID stands in, and without that the form ID, as in "the
            // unnamed actor 14".
            return editorId != "{no_edid}" ? std::string(editorId) : fmt::format("the unnamed actor {}", parts[1]);
        }

        // An actor passed over in the current set-up. The code stays text, so an unknown one can
        // be quoted; it is empty when the line gave none.
        struct Skip
        {
            std::string name;
            std::string code;
        };

        // Holds the state between lines. A set-up begins with a line from IsTESNPC, collects
        // skipped and selected actors, and ends in finish, which parks its sentence in _pending so
        // that dressing can still add to it. New sentences go through say, which releases the
        // parked one first and so keeps the story in log order; calling tell directly would break
        // that order.
        class Teller
        {
        public:
            LogStory story;

            void line(const Line& a_line)
            {
                // The function decides before the level does: an error written by one of the
                // functions named here goes to its own handler, not to the general error sentence.
                // Lines of other functions below error level are dropped.
                if (a_line.function.empty()) {
                    machinery(a_line);
                } else if (a_line.function == "IsTESNPC") {
                    selection(a_line.text);
                } else if (a_line.function == "CopyEquippedArmors" || a_line.function == "InitAnimations") {
                    dressing(a_line.function, a_line.text);
                } else if (a_line.function == "ReloadSettings") {
                    reload(a_line.text);
                } else if (a_line.function == "HandleOnPostDataLoad") {
                    start_up(a_line.text);
                } else if (a_line.level == "error" || a_line.level == "critical") {
                    say(a_line.text.ends_with(" is nullptr") && a_line.function == "LoadStaticVariables"
                            ? fmt::format("Brevanth did not find a game object it needs: {}.", a_line.text)
                            : fmt::format("Brevanth's {} wrote an error: {}.", a_line.function, a_line.text));
                }
            }

            // Closes the story, so it is called once, after the last line. Unless a stop was
            // logged, the last sentence depends on whether the data load was seen.
            void end(bool a_cut, std::size_t a_unreadable, std::size_t a_total)
            {
                // Comes first because _pending may still hold the last menu's sentence.
                flush();
                if (_setup) {
                    say("The log ends during a container menu's set-up.");
                }
                if (a_unreadable > 0) {
                    say(fmt::format("{} of its {} lines {} of Brevanth's log (the file is damaged or was edited).",
                        a_unreadable, a_total, a_unreadable == 1 ? "is not a line" : "are not lines"));
                }
                if (a_cut) {
                    say("The log ends in the middle of a line: the game ended abruptly, or the file was cut.");
                }
                if (!_stopped) {
                    say(_dataLoaded ? "No stop is logged: the game went on until it was closed, or ended without a box "
                                      "(a crash writes no line)."
                                    : "The game did not get as far as loading its data in this start (there is no "
                                      "\"kPostDataLoad\" line): it was "
                                      "closed or stopped before.");
                }
            }

        private:
            void say(std::string a_sentence)
            {
                flush();
                tell(std::move(a_sentence));
            }

            // A set-up's sentence waits for the armour and face hooks of the same set-up.
            void flush()
            {
                // Moved out and reset before telling, so the same sentence cannot be told twice.
                if (_pending) {
                    auto sentence = std::move(*_pending);
                    _pending.reset();
                    tell(std::move(sentence));
                }
            }

            void tell(std::string a_sentence)
            {
                // The same thing many times over is told once, with the count.
                if (a_sentence == _last && !story.story.empty()) {
                    ++_repeats;
                    story.story.back() = fmt::format("{} ({} times)", _last, _repeats);
                    return;
                }
                _last = a_sentence;
                _repeats = 1;
                story.story.push_back(std::move(a_sentence));
            }

            // Gives -1 for a setting the log has not shown yet, which callers must keep apart from
            // a logged 0.
            int setting(std::string_view a_key) const
            {
                const auto found = _settings.find(std::string(a_key));
                return found == _settings.end() ? -1 : found->second;
            }

            std::string reason(std::string_view a_code) const
            {
                // A setting not yet logged is worded as 1: code 7 then reads "no crew keyword, and
                // bDialogueTargetMustHaveCrewKeyword=1 asks for one".
                const auto rule = [&](std::string_view a_what, std::string_view a_key) {
                    return fmt::format("{}, and {}={} asks for one", a_what, a_key,
                        setting(a_key) < 0 ? std::string("1") : std::to_string(setting(a_key)));
                };
                if (a_code == "4") {
                    return "too far away: more than 25 units";
                }
                if (a_code == "5") {
                    return "not in dialogue with you";
                }
                if (a_code == "6") {
                    return rule("not human", "bDialogueTargetMustHaveHumanRace");
                }
                if (a_code == "7") {
                    return rule("no crew keyword", "bDialogueTargetMustHaveCrewKeyword");
                }
                if (a_code == "8") {
                    return rule("not your teammate", "bDialogueTargetMustBePlayerTeammate");
                }
                if (a_code == "1" || a_code == "2" || a_code == "3") {
                    return fmt::format("not an actor Brevanth can show (reason {})", a_code);
                }
                return a_code.empty() ? std::string("no reason given")
                                      : fmt::format("reason {}, which this brevanth-check does not know", a_code);
            }

            std::string passed_over() const
            {
                std::vector<std::string> each;
                for (const auto& skip : _skips) {
                    each.push_back(fmt::format("{} ({})", skip.name, reason(skip.code)));
                }
                return fmt::format("{}", fmt::join(each, "; "));
            }

            // Ends a set-up. The previous set-up's sentence is released first, since it can gain
            // nothing more. The skips are cleared here, so a caller that mentions them must have
            // built its sentence beforehand, as the argument does.
            void finish(std::string a_sentence)
            {
                flush();
                _pending = std::move(a_sentence);
                _skips.clear();
                _setup = false;
            }

            void selection(std::string_view a_text)
            {
                constexpr std::string_view skipping = "  --->  skipping HighActor ";
                constexpr std::string_view selecting = "  --->  selecting HighActor ";
                constexpr std::string_view code = " | InvalidDialogueTargetReason: ";
                constexpr std::string_view switching =
                    "switching DialogueTarget model to PlayerDialogueTargetActorBase ";
                // Stays true until finish runs; if the log stops in between, end reports an
                // unfinished set-up.
                _setup = true;
                if (a_text.starts_with(skipping) || a_text.starts_with(selecting)) {
                    const auto rest = a_text.substr(a_text.starts_with(skipping) ? skipping.size() : selecting.size());
                    // Searched from the back, so the last marker counts even if a name should
                    // contain the same text. When it is absent, at is npos and substr takes the
                    // whole rest as the descriptor.
                    const auto at = rest.rfind(code);
                    const auto name = name_of(rest.substr(0, at));
                    if (a_text.starts_with(selecting)) {
                        _selected = name;
                    } else {
                        _skips.push_back({ name,
                            at == std::string_view::npos ? std::string()
                                                         : std::string(rest.substr(at + code.size())) });
                    }
                    return;
                }
                // Built before finish empties the list. It stays empty when nobody was skipped, so
                // the sentence then ends at its first full stop.
                const auto pass =
                    _skips.empty() ? std::string() : fmt::format(" Passed over first: {}.", passed_over());
                if (a_text.starts_with(switching)) {
                    // The actor picked earlier is named first; the descriptor in the switching
                    // line serves only when no selecting line came before.
                    const auto shown = _selected.empty() ? name_of(a_text.substr(switching.size())) : _selected;
                    finish(fmt::format("A container menu showed {}.{}", shown, pass));
                    // Lets dressing extend the parked sentence with the armour and face lines that
                    // follow.
                    _switched = true;
                    return;
                }
                // From here on the model was not switched, so later armour or face lines must not
                // be added to this sentence.
                _switched = false;
                if (a_text == "exiting | IsMenuOpen") {
                    finish("The game set up the menu model while no container menu was open: nothing to do (normal).");
                } else if (a_text == "exiting | IsTakeAllButonVisible") {
                    // Only a logged 0 blames the setting; with -1, not logged, the take-all
                    // explanation is given.
                    finish(setting("bDynamicallySwitchMenuModel") == 0
                            ? "A container menu showed the player: bDynamicallySwitchMenuModel=0, so Brevanth does "
                              "nothing."
                            : "A container menu showed the player: its take-all button was not visible (a menu you "
                              "cannot take from).");
                } else if (a_text == "exiting | HighActors.size == 0") {
                    finish("A container menu showed the player: nobody else was near (no actor in high process).");
                } else if (a_text == "exiting | PlayerDialogueTarget is nullptr") {
                    finish(_skips.empty()
                            ? std::string("A container menu showed the player: nobody near fit.")
                            : fmt::format(
                                  "A container menu showed the player: nobody fit. Passed over: {}.", passed_over()));
                } else if (a_text == "exiting | PlayerDialogueTargetActorBase is nullptr") {
                    finish(fmt::format("A container menu showed the player: {} was chosen but has no NPC base.",
                        _selected.empty() ? "an actor" : _selected));
                } else if (a_text == "exiting | thePlayerActorBase is nullptr") {
                    finish("The game set up a menu model without an NPC base: Brevanth left it alone.");
                } else {
                    // An unfamiliar text is quoted and still ends the set-up, so its skips do not
                    // spill over into the next one.
                    finish(fmt::format("Brevanth's IsTESNPC wrote a line this brevanth-check does not know: {}.{}",
                        a_text,
                        _skips.empty() ? std::string() : fmt::format(" Passed over before it: {}.", passed_over())));
                }
                _selected.clear();
            }

            // The armour and face hooks follow the switch in the same set-up.
            void dressing(std::string_view a_function, std::string_view a_text)
            {
                const bool armour = a_function == "CopyEquippedArmors";
                if (a_text.starts_with("switching ")) {
                    if (_switched && _pending) {
                        // The addition goes in front of the full stop that ends the first
                        // sentence: "showed Guard." becomes "showed Guard, in that actor's
                        // armour." When skipped actors follow, that full stop is found by the
                        // start of their sentence, otherwise it is the last character.
                        const auto at = _pending->find(". Passed over first:");
                        _pending->insert(at == std::string::npos ? _pending->size() - 1 : at,
                            armour ? ", in that actor's armour" : ", with a neutral face");
                    }
                } else if (a_text.starts_with("exiting | MenuModel is invalid: ")) {
                    if (_switched) {
                        say(fmt::format("The {} hook did not act on that menu model ({}).", armour ? "armour" : "face",
                            a_text.substr(10)));
                    }
                } else if (a_text.starts_with("exiting | ")) {
                    say(fmt::format("Brevanth's {} stopped early: {}.", a_function, a_text.substr(10)));
                }
            }

            // Settings arrive as a block: an opening line, one "key: value" line each, and a
            // closing line that hands them to settled. A pair outside a block is ignored, and a
            // second opening line discards an unfinished block.
            void reload(std::string_view a_text)
            {
                if (a_text == "Brevanth.ini doesn't exist") {
                    say("Brevanth.ini was not found: the defaults held, and logging was turned off.");
                } else if (a_text == "reloaded settings >>>>>") {
                    _reading = std::vector<std::pair<std::string, int>>{};
                } else if (a_text == "<<<<< reloaded settings" && _reading) {
                    settled(*_reading);
                    _reading.reset();
                } else if (a_text == "logging has been turned off") {
                    say("Logging was turned off (bLogging=0): from here the log says nothing of Brevanth's decisions.");
                } else if (a_text == "logging has been turned on") {
                    say("Logging was turned on (bLogging=1).");
                } else if (const auto colon = a_text.find(": "); _reading && colon != std::string_view::npos) {
                    const auto value = a_text.substr(colon + 2);
                    // Reads settings as switches: "1" is 1, any other text is 0.
                    _reading->emplace_back(std::string(a_text.substr(0, colon)), value == "1" ? 1 : 0);
                }
            }

            void settled(const std::vector<std::pair<std::string, int>>& a_values)
            {
                std::vector<std::string> all;
                std::vector<std::string> changed;
                for (const auto& [key, value] : a_values) {
                    all.push_back(fmt::format("{}={}", key, value));
                    // Compared before the new value is stored, otherwise nothing would ever count
                    // as changed. On the first block setting gives -1, so all of them differ, but
                    // that list is not used then.
                    if (setting(key) != value) {
                        changed.push_back(all.back());
                    }
                    _settings[key] = value;
                }
                // Empty story.settings marks the first block, so it must be tested before the
                // assignment below. Later blocks name only what differs.
                if (story.settings.empty()) {
                    say(fmt::format("Settings in effect: {}.", fmt::join(all, ", ")));
                } else if (changed.empty()) {
                    say("After a game load the settings were read again, unchanged.");
                } else {
                    say(fmt::format("After a game load the settings changed: {}.", fmt::join(changed, ", ")));
                }
                story.settings = a_values;
                // Relies on _settings already holding the new values. It is said after each block
                // that has the switch at 0.
                if (setting("bDynamicallySwitchMenuModel") == 0) {
                    say("With bDynamicallySwitchMenuModel=0 Brevanth will do nothing: every container menu shows the "
                        "player.");
                }
            }

            // Both texts leave a mark for end: the first shows that the data was loaded, the
            // second that the stop is already explained.
            void start_up(std::string_view a_text)
            {
                if (a_text == "kPostDataLoad") {
                    _dataLoaded = true;
                    say("The game loaded its data, and Brevanth set itself up.");
                } else if (a_text == "static variables couldn't be loaded; shutting down") {
                    _stopped = true;
                    say("The game stopped with Brevanth's box \"ERROR: LoadStaticVariables()\": a game object it needs "
                        "is missing (named above). "
                        "Check that the game's master files are intact and that no mod removes base-game keywords or "
                        "races.");
                }
            }

            // Handles lines without a function name. Critical goes first because it also marks the
            // stop; the two known texts come before the general warning and error branch, which
            // would otherwise only quote them.
            void machinery(const Line& a_line)
            {
                if (a_line.level == "critical") {
                    _stopped = true;
                    say(fmt::format("The game stopped with the box: {}", a_line.text));
                } else if (a_line.text == "Failed to register messaging listener for SFSE") {
                    say("The script extender refused Brevanth's listener, so Brevanth did nothing in this start: "
                        "update the script extender.");
                } else if (a_line.text == "interface definition is out of date") {
                    say("The script extender is newer than Brevanth knows (\"interface definition is out of date\"): "
                        "usually harmless.");
                } else if (a_line.level == "warning" || a_line.level == "error") {
                    say(fmt::format("The log has the {}: {}", a_line.level, a_line.text));
                }
            }

            std::map<std::string, int> _settings;
            // Has a value only between the opening and closing line of a settings block.
            std::optional<std::vector<std::pair<std::string, int>>> _reading;
            std::vector<Skip> _skips;
            std::string _selected;
            std::optional<std::string> _pending;
            bool _setup{ false };
            bool _switched{ false };
            bool _dataLoaded{ false };
            bool _stopped{ false };
            std::string _last;
            int _repeats{ 0 };
        };

        // Changes to a larger unit only from two of it on and rounds down: 119 gives "119
        // seconds", 120 "2 minutes", 7199 "119 minutes" and 7200 "2 hours".
        std::string span_text(std::chrono::seconds a_span)
        {
            const auto count = a_span.count();
            const auto unit = [](long long a_n, std::string_view a_name) {
                return fmt::format("{} {}{}", a_n, a_name, a_n == 1 ? "" : "s");
            };
            if (count < 120) {
                return unit(count, "second");
            }
            if (count < 2 * 3600) {
                return unit(count / 60, "minute");
            }
            if (count < 2 * 86400) {
                return unit(count / 3600, "hour");
            }
            return unit(count / 86400, "day");
        }
    }

    LogStory explain_log(std::string_view a_text)
    {
        Teller teller;
        // An empty file has no line to parse and would otherwise be called a foreign log, so it is
        // answered here and marked readable.
        if (a_text.empty()) {
            teller.story.readable = true;
            teller.story.story.push_back("The log is empty: the script extender loaded Brevanth, but the game did not "
                                         "get as far as loading its data (it was closed or "
                                         "stopped before, or it is still loading).");
            return std::move(teller.story);
        }
        bool cut = false;
        const auto raw = split_lines(a_text, cut);
        std::size_t unreadable = 0;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            const auto line = parse_line(raw[i]);
            if (!line) {
                // Unreadable lines are counted but do not stop the reading; the lines after them
                // are still told.
                unreadable += cut && i + 1 == raw.size() ? 0 : 1;  // a cut last line is told as such
                continue;
            }
            // The first line that parses, not necessarily the first in the file, proves this to be
            // the plugin's log and gives the start time.
            if (!teller.story.readable) {
                teller.story.readable = true;
                teller.story.started = std::string(line->time);
                teller.story.story.push_back(
                    fmt::format("The start this log records began at {} (local time).", line->time));
            }
            teller.line(*line);
        }
        if (!teller.story.readable) {
            // Replaces the story as a whole, and end is skipped, since its remarks on stops and
            // data loading would mean nothing for a foreign file.
            teller.story.story = { fmt::format(
                "This is not Brevanth's log: none of its {} lines reads as a line of it.", raw.size()) };
            return std::move(teller.story);
        }
        teller.end(cut, unreadable, raw.size());
        return std::move(teller.story);
    }

    // The order of the tests matters: the two grounds for stale come first, so a log that looks
    // fresh beside sfse.txt is still stale when the plugin was replaced after it. A missing plugin
    // time just skips that test.
    LogAgeFinding judge_log_age(const LogTimes& a_times)
    {
        if (!a_times.loads) {
            return { LogAge::stale,
                "the script extender will not load Brevanth from this folder as it is now (see the verdict), so a "
                "start like that writes no log; "
                "the script extender's own log sfse.txt tells about the last one" };
        }
        if (a_times.plugin && *a_times.plugin > a_times.log) {
            return { LogAge::stale,
                "Brevanth.dll was written after this log's last line, so the copy installed since has not run" };
        }
        if (!a_times.extenderLog) {
            return { LogAge::unknown,
                "there is no sfse.txt beside it to compare with (the script extender leaves the old log when it "
                "refuses Brevanth); the time of "
                "its first line says when its start began" };
        }
        // Equal times count as fresh.
        if (*a_times.extenderLog <= a_times.log) {
            return { LogAge::fresh,
                "it was written after the script extender last started the game (its log sfse.txt is older)" };
        }
        // Positive at this point, but cut to whole seconds, so a gap under one second reads "0
        // seconds".
        const auto later = std::chrono::duration_cast<std::chrono::seconds>(*a_times.extenderLog - a_times.log);
        return { LogAge::unknown,
            fmt::format("the script extender's log sfse.txt was written {} after this log's last line: if the script "
                        "extender refused Brevanth "
                        "in its last start, this log is from an earlier one; sfse.txt says what it loaded",
                span_text(later)) };
    }
}
