/*
 * Retells the plugin's log as sentences for a player, working line by line as bytes arrive instead
 * of holding the whole log. Each line that parses is handed on by the function that wrote it; its
 * handler matches it against the catalogued texts and either tells a sentence or changes the state
 * that later lines depend on, such as a set-up still waiting for its armour and face lines. finish
 * comes last, and once: it closes that state, adds what can be known only at the end, and moves
 * the story out.
 */
#include "LogExplain.h"

#include "LogCatalogue.h"
#include "LogLines.h"

#include "REL/ShownText.h"
#include "SFSE/LogTexts.h"

#include <algorithm>
#include <deque>
#include <map>

#include <fmt/format.h>

namespace check
{
    namespace
    {
        // Quoted from the log, escaped and cut.
        constexpr std::size_t kNameKept = 64;
        constexpr std::size_t kTextKept = 160;
        constexpr std::size_t kBoxLineKept = 300;
        constexpr std::size_t kBoxLines = 8;
        // Actors named as passed over in one set-up.
        constexpr std::size_t kSkipsNamed = 10;
        // Limits both the settings taken from one summary and the distinct keys remembered, so a
        // damaged log with endless setting lines cannot make them grow.
        constexpr std::size_t kSettingsKept = 16;
        // Sentences told from the log's beginning and end; those between are counted.
        constexpr std::size_t kHeadSentences = 80;
        // Together at most 100 sentences are kept, plus one that counts those left out.
        constexpr std::size_t kTailSentences = 20;

        std::string shown(std::string_view a_text, std::size_t a_keep = kTextKept)
        {
            return REL::shown_text(a_text, a_keep);
        }

        // A box's lines, each escaped: one sentence.
        std::string shown_lines(std::string_view a_text)
        {
            std::string out;
            std::size_t count = 0;
            // The bound is start <= size, so an empty text still gives one empty line and a final
            // newline an empty last one. After the last line start is size + 1, which ends the
            // loop.
            for (std::size_t start = 0; start <= a_text.size(); ++count) {
                const auto end = std::min(a_text.find('\n', start), a_text.size());
                if (count == kBoxLines) {
                    // The remaining text has one line more than it has newlines: for a box of 10
                    // lines, one newline is left after the first 8, so "and 2 more lines" is said.
                    const auto rest = static_cast<std::size_t>(std::count(a_text.begin() + start, a_text.end(), '\n'));
                    return out + fmt::format("\n(and {} more lines)", rest + 1);
                }
                out += (count == 0 ? "" : "\n") + shown(a_text.substr(start, end - start), kBoxLineKept);
                start = end + 1;
            }
            return out;
        }

        // "[address | form ID | name | editor ID]" -> the name, or what stands for it.
        std::string name_of(std::string_view a_descriptor)
        {
            // A descriptor without both brackets was cut or is something else, and its fields
            // cannot be trusted to be whole.
            if (!a_descriptor.starts_with('[') || !a_descriptor.ends_with(']')) {
                return "an actor the log does not name";
            }
            std::string_view inner = a_descriptor.substr(1, a_descriptor.size() - 2);
            // The first two separators are sought from the front and the last from the back. In
            // "[a | b | X | Y | e]" the second stands after b and the last before e, so the name
            // is "X | Y".
            const auto first = inner.find(" | ");
            const auto second = first == std::string_view::npos ? first : inner.find(" | ", first + 3);
            const auto last = inner.rfind(" | ");
            if (second == std::string_view::npos || last == std::string_view::npos || last < second) {
                return "an actor the log does not name";
            }
            // A name may hold " | " itself: it runs from the third field to the last.
            const auto name = inner.substr(second + 3, last - second - 3);
            if (name != "{unnamed}") {
                return shown(name, kNameKept);
            }
            // The name falls back to the editor ID and then to the form ID, the second field, so
            // that the player has something to look up.
            const auto editorId = inner.substr(last + 3);
            return editorId != "{no_edid}"
                ? shown(editorId, kNameKept)
                : fmt::format("the unnamed actor {}", shown(inner.substr(first + 3, second - first - 3), kNameKept));
        }

        template <class... Fields>
        bool is(const LogEntry<Fields...>& a_entry, std::string_view a_text)
        {
            // For entries where only the match counts; the fields are dropped.
            return MatchLogText(a_entry, a_text).has_value();
        }

        // Hook 1's skip or select line; code empty when the line breaks off before it.
        struct Tested
        {
            std::string_view name;
            std::string_view code;
        };
        std::optional<Tested> tested(const LogEntry<std::string_view, std::uint32_t>& a_entry, std::string_view a_text)
        {
            if (const auto fields = MatchLogText(a_entry, a_text)) {
                return Tested{ (*fields)[0], (*fields)[1] };
            }
            // The full format did not match, so the line may have been cut. If it still begins
            // with the words before the first placeholder, the rest is taken as the name and the
            // code stays empty, which reason turns into "no reason given".
            const auto format = a_entry.Format();
            const auto lead = format.substr(0, format.find("{}"));
            if (a_text.starts_with(lead)) {
                return Tested{ a_text.substr(lead.size()), {} };
            }
            return std::nullopt;
        }

        // An exit is told as it reads.
        constexpr std::string_view kExit = "exiting | ";

        // Puts the objects a player might need to look up into words. The exact names and the one
        // prefix do not overlap, so their order is free; any other name is shown as logged,
        // escaped and cut.
        std::string object_words(std::string_view a_name)
        {
            if (a_name == "HumanRace") {
                return "the race HumanRace";
            }
            if (a_name == "ActorTypeHuman") {
                return "the keyword ActorTypeHuman (of human actors)";
            }
            if (a_name.starts_with("Crew_CrewType")) {
                return fmt::format("the crew keyword {}", shown(a_name, kNameKept));
            }
            if (a_name == "AnimFaceArchetypeNeutral") {
                return "the neutral face keyword AnimFaceArchetypeNeutral";
            }
            if (a_name == "PlayerChar") {
                return "the player character (PlayerChar)";
            }
            if (a_name == "UISingleton") {
                return "the game's user interface (UISingleton)";
            }
            return shown(a_name, kNameKept);
        }

        // Matched by the beginning of the box's text.
        struct BoxFix
        {
            std::string_view starts;
            std::string_view fix;
        };
        // Searched from the top, and the first beginning that fits wins, so a text that begins
        // with another entry's text must stand before it. The fixes have no full stop, as
        // machinery adds one.
        constexpr BoxFix kBoxFixes[] = {
            { "Failed to find address library file:",
                "install the address library for exactly this game version (the box names the file it looked for)" },
            { "Address library version mismatch.",
                "install the address library made for your game version (the installed one is made for the version "
                "after \"Read-in:\")" },
            { "Failed to locate an appropriate address library",
                "the file is damaged or cut short: download the address library again" },
            { "Damaged address library:", "download the address library again" },
            { "Address library has a pointer size of 0", "download the address library again" },
            { "Unsupported address library format:", "install the current address library" },
            { "Failed to find the id within the address library:",
                "update the address library; if none is newer, Brevanth does not support this game version yet" },
            { "failed to open address library file",
                "check that the address library is a readable file, then download it again" },
            { "failed to read the game's product version", "verify the game's files in Steam" },
            { "failed to create trampoline", "restart the game; close programs that inject into it" },
        };

        std::string_view box_fix(std::string_view a_text)
        {
            for (const auto& [starts, fix] : kBoxFixes) {
                if (a_text.starts_with(starts)) {
                    return fix;
                }
            }
            // Without a full stop too, like the entries of the table.
            return "look this box up under Troubleshooting in Brevanth's README";
        }

        // Repeats are told once with a count, and only the beginning and end are told, so a log of
        // a million set-ups still reads.
        class Sentences
        {
        public:
            void add(std::string a_sentence)
            {
                // Only a sentence that directly follows its like is a repeat: A, A, B, A gives "A
                // (2 times)", B, A. _last keeps the text without its count; comparing with the
                // stored sentence would fail from the third A on.
                if (_repeats > 0 && a_sentence == _last) {
                    last() = fmt::format("{} ({} times)", _last, ++_repeats);
                    return;
                }
                _last = a_sentence;
                _repeats = 1;
                if (_head.size() < kHeadSentences) {
                    _head.push_back(std::move(a_sentence));
                    return;
                }
                // The tail is a window over the newest sentences: the oldest goes out and is
                // counted. Of 150 different sentences the first 80 and the last 20 stay, and _left
                // is 50.
                if (_tail.size() == kTailSentences) {
                    _tail.pop_front();
                    ++_left;
                }
                _tail.push_back(std::move(a_sentence));
            }

            std::vector<std::string> take()
            {
                // Moves the sentences out, so it can be called once, after the last add. The count
                // stands where the gap is, between head and tail.
                auto all = std::move(_head);
                if (_left > 0) {
                    all.push_back(fmt::format("… {} more sentences like those above and below are left out here, so "
                                              "that the story stays short enough to read.",
                        _left));
                }
                all.insert(all.end(), std::make_move_iterator(_tail.begin()), std::make_move_iterator(_tail.end()));
                return all;
            }

        private:
            // The tail is used only once the head is full, so the newest sentence is at the tail's
            // end if there is one, else at the head's. add calls it only after a first sentence
            // has been stored.
            std::string& last() { return _tail.empty() ? _head.back() : _tail.back(); }

            std::vector<std::string> _head;
            std::deque<std::string> _tail;
            std::string _last;
            std::size_t _repeats{ 0 };
            std::size_t _left{ 0 };
        };

        // A set-up's sentence waits for the armour and face hooks of the same set-up.
        struct Pending
        {
            std::string head;    // "A container menu showed Ilse"
            std::string dress;   // ", with a neutral face, in that actor's armour", in hook order
            std::string passed;  // " Passed over first: …."
            bool face{ false };
            bool armour{ false };
            int echoes{ 0 };  // the same set-up logged again by another copy of the plugin
        };

        // The name is already in words from name_of; the code stays as logged until reason
        // explains it, so that the settings known by then can be named.
        struct Skip
        {
            std::string name;
            std::string code;
        };
    }

    // Holds what must be remembered from one line to the next. Lines arrive through raw_line and
    // go through line to a handler for each source; handlers tell through say, or leave a set-up
    // in _pending that say and flush bring out in the log's order.
    class LogTeller::Teller
    {
    public:
        // The callback keeps this, so the object must stay at one address; LogTeller owns it
        // through a unique_ptr, which sees to that.
        Teller() : _lines([this](std::string_view a_raw, bool a_overlong) { raw_line(a_raw, a_overlong); }) {}

        void read(std::string_view a_bytes) { _lines.read(a_bytes); }

        // The cases are tried in order: UTF-16, empty, not the plugin's log, and last the real
        // story. Each returns by moving _story out, so a second call would have nothing left to
        // give.
        LogStory finish(const LogEnd& a_end)
        {
            const bool whole = !a_end.limit && !a_end.error;
            // A line the check cut off, or where reading failed, is not told; a file's own last
            // partial line is, and is not counted as unreadable.
            if (whole) {
                // Set before the splitter finishes, because that call can still hand the last
                // partial line to raw_line, which looks at the flag.
                _finishing = true;
                _cutLine = _lines.finish();
            }
            if (_lines.utf16()) {
                // Readable is put back to false here whatever the lines so far have set, so the
                // file is reported only as UTF-16.
                _story.readable = false;
                _story.story = { "This file is UTF-16 text (an editor saved it so, Notepad's \"Unicode\" say), and "
                                 "Brevanth writes its log in UTF-8: it is not told here. Give the check the log the "
                                 "game wrote, or save this one as UTF-8." };
                return std::move(_story);
            }
            // Only a file read to its end can be called empty. No lines because of the limit or a
            // read error goes on to not_the_log, which says so.
            if (_lines.lines() == 0 && whole) {
                _story.readable = true;
                _story.story = { "The log is empty: the script extender loaded Brevanth, but the game did not get as "
                                 "far as loading its data (it was closed or stopped before, or it is still loading)." };
                return std::move(_story);
            }
            // raw_line sets this at the first line that parses, so here not one line did.
            if (!_story.readable) {
                _story.story = { not_the_log(a_end) };
                for (auto& sentence : reading_end(a_end)) {
                    _story.story.push_back(std::move(sentence));
                }
                return std::move(_story);
            }
            // The state is closed before the sentences about the reading itself are added; so a
            // waiting set-up is told first and "The story stops there" really stands last.
            end(whole);
            for (auto& sentence : reading_end(a_end)) {
                _told.add(std::move(sentence));
            }
            _story.story = _told.take();
            if (_copies > 1) {
                const bool two = _copies == 2;
                const auto count = two ? std::string("two") : std::to_string(_copies);
                // The number of copies is known only now, so the sentence is put in after the
                // story is taken. Position 1 exists: the first line that parsed told the start's
                // time, and the head never drops a sentence.
                _story.story.insert(_story.story.begin() + 1,
                    fmt::format("{} copies of Brevanth wrote this log (it records {} start-ups): the script "
                                "extender loaded Brevanth from {} files in Data\\SFSE\\Plugins, since it loads every "
                                "file whose extension begins with \"dll\" (\"Brevanth.dll_old\" too). Keep only "
                                "Brevanth.dll there: move the {} out of the folder, or give {} an extension that does "
                                "not begin with \"dll\". Each container menu's set-up, logged once by each copy, is "
                                "told once below.",
                        two ? std::string("Two") : count, count, count, two ? "other copy" : "other copies",
                        two ? "it" : "them"));
            }
            return std::move(_story);
        }

    private:
        // For a file none of whose lines reads as the plugin's.
        std::string not_the_log(const LogEnd& a_end) const
        {
            // Counts the lines the splitter completed. With a limit and none of them, the whole
            // part read was a single unfinished line; with a read error, nothing usable came.
            const auto lines = _lines.lines();
            if (lines == 0) {
                return a_end.limit
                    ? fmt::format("This is not Brevanth's log: its first {} MiB hold no line end.", *a_end.limit >> 20)
                    : std::string("Nothing of this file could be read.");
            }
            return lines == 1
                ? std::string("This is not Brevanth's log: its only line does not read as a line of it.")
                : fmt::format("This is not Brevanth's log: none of its {} lines reads as a line of it.", lines);
        }

        // Said as the check's own doing.
        std::vector<std::string> reading_end(const LogEnd& a_end) const
        {
            std::vector<std::string> said;
            // Shifting by 20 bits turns bytes into MiB: 67108864 becomes 64. With neither a limit
            // nor an error the list is empty, and nothing is added to the story.
            if (a_end.limit) {
                said.push_back(fmt::format("brevanth-check read only the first {} MiB of this file, its limit for "
                                           "the log of one start: the story stops there.",
                    *a_end.limit >> 20));
            }
            if (a_end.error) {
                const auto lines = _lines.lines();
                said.push_back(fmt::format("Reading the file failed{}: {}. The story stops there.",
                    lines == 0 ? std::string() : fmt::format(" after {} line{}", lines, lines == 1 ? "" : "s"),
                    shown(*a_end.error)));
            }
            return said;
        }

        // An overlong line is not parsed but counts as unreadable, like one that does not parse.
        // Neither stops the reading, so a damaged stretch costs only its own lines.
        void raw_line(std::string_view a_raw, bool a_overlong)
        {
            const auto line = a_overlong ? std::nullopt : parse_log_line(a_raw);
            if (!line) {
                _unreadable += _finishing ? 0 : 1;
                return;
            }
            // Doubles as the mark of the first line that parses. Its time becomes the start of the
            // log, and the sentence goes straight to _told, before any handler can add one.
            if (!_story.readable) {
                _story.readable = true;
                _story.started = shown(line->time, kNameKept);
                _told.add(fmt::format("The start this log records began at {} (local time).", _story.started));
            }
            this->line(*line);
        }

        // Sorts by the function named in the line, and an empty name means machinery. The
        // missing-form text is matched beforehand because another line of that function must fall
        // through to the error test. What no branch takes is not told.
        void line(const LogLine& a_line)
        {
            const auto missing = a_line.function == LogOrigin::kStaticForms
                ? MatchLogText(LogCatalogue::kFormMissing, a_line.text)
                : std::nullopt;
            if (a_line.function.empty()) {
                machinery(a_line);
            } else if (a_line.function == LogOrigin::kMenuModel) {
                selection(a_line.text);
            } else if (a_line.function == LogOrigin::kArmour || a_line.function == LogOrigin::kFace) {
                dressing(a_line.function == LogOrigin::kArmour, a_line.text);
            } else if (a_line.function == LogOrigin::kReload) {
                reload(a_line.text);
            } else if (a_line.function == LogOrigin::kStartUp) {
                start_up(a_line.text);
            } else if (missing) {
                // Only remembered: start_up works it into the sentence about the stop if one
                // follows, and otherwise end tells it alone.
                _missing = object_words((*missing)[0]);
            } else if (a_line.level == "error" || a_line.level == "critical") {
                say(fmt::format(
                    "Brevanth's {} wrote an error: {}.", shown(a_line.function, kNameKept), shown(a_line.text)));
            }
        }

        void end(bool a_whole)
        {
            // Brings out the last set-up, for which no more armour or face lines can come.
            flush();
            if (!_missing.empty()) {
                say(fmt::format("A game object Brevanth needs is missing: {}.", _missing));
            }
            // Still set when skip or select lines came without the line that closes their set-up.
            // After a limit or a read error this proves nothing about the game, so it is said only
            // of a whole file.
            if (a_whole && _setup) {
                say("The log ends during a container menu's set-up.");
            }
            if (_unreadable > 0) {
                say(fmt::format("{} of its {} lines {} of Brevanth's log (the file is damaged or was edited).",
                    _unreadable, _lines.lines(), _unreadable == 1 ? "is not a line" : "are not lines"));
            }
            if (_cutLine) {
                say("The log ends in the middle of a line: the game ended abruptly, or the file was cut.");
            }
            // The closing sentence says how the start ended, which a log read in part cannot show
            // and a logged stop has already told.
            if (!a_whole || _stopped) {
                return;
            }
            // Comes before the last branch, which would otherwise take the missing line for a game
            // that never loaded its data.
            if (_refused && !_dataLoaded) {
                say(fmt::format("The game's post-data-load message did arrive, but Brevanth had no listener to hear "
                                "it: that, not an early stop, is why the log has no \"{}\" line.",
                    LogCatalogue::kPostDataLoad.Format()));
            } else if (_dataLoaded) {
                say("No stop is logged: the game went on until it was closed, or ended without a box (a crash writes "
                    "no line).");
            } else {
                say(fmt::format("The game did not get as far as loading its data in this start (there is no \"{}\" "
                                "line): it was closed or stopped before.",
                    LogCatalogue::kPostDataLoad.Format()));
            }
        }

        void say(std::string a_sentence)
        {
            // Any other sentence ends the wait of a set-up. Without the flush it would be told
            // before the set-up that precedes it in the log.
            flush();
            _told.add(std::move(a_sentence));
        }

        void flush()
        {
            if (_pending) {
                auto& pending = *_pending;
                // The full stop is added here, so head and dress carry none, and passed begins
                // with a space: "A container menu showed Ilse, with a neutral face. Passed over
                // first: ….".
                _told.add(fmt::format("{}{}.{}", pending.head, pending.dress, pending.passed));
                _pending.reset();
            }
        }

        int setting(std::string_view a_key) const
        {
            // -1 stands for a key not read so far. A test for 0 therefore means that the log
            // really gave 0, not that the setting is unknown.
            const auto found = _settings.find(std::string(a_key));
            return found == _settings.end() ? -1 : found->second;
        }

        std::string reason(std::string_view a_code) const
        {
            // Names the setting behind the rule with its logged value, or with 1 when none was
            // read: code 7 then gives "no crew keyword, and bDialogueTargetMustHaveCrewKeyword=1
            // asks for one".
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
            // The code may be empty, from a line cut before it, or one that is not listed above;
            // the latter is escaped, since it comes from the file.
            return a_code.empty()
                ? std::string("no reason given")
                : fmt::format("reason {}, which this brevanth-check does not know", shown(a_code, kNameKept));
        }

        std::string passed_over() const
        {
            std::vector<std::string> each;
            for (const auto& skip : _skips) {
                each.push_back(fmt::format("{} ({})", skip.name, reason(skip.code)));
            }
            // _skipped counts all of them and _skips holds the first 10: with 12 passed over, ten
            // are named and "and 2 more" follows. Both must still be untouched here, so
            // finish_setup clears them afterwards.
            if (_skipped > _skips.size()) {
                each.push_back(fmt::format("and {} more", _skipped - _skips.size()));
            }
            return fmt::format("{}", fmt::join(each, "; "));
        }

        void finish_setup(std::string a_head, std::string a_passed = {})
        {
            // With two copies one hook calls on to the other: one set-up logged by each, told once.
            if (_pending && _pending->echoes + 1 < _copies && _pending->dress.empty() && _pending->head == a_head &&
                _pending->passed == a_passed) {
                // With two copies one echo is taken (0 + 1 < 2) and the next like set-up is a new
                // one (1 + 1 < 2 fails). An empty dress is asked for because hook lines in between
                // show that the waiting set-up had already gone on. The collected skips were the
                // echo's own and are dropped with it.
                ++_pending->echoes;
                _skips.clear();
                _skipped = 0;
                _setup = false;
                return;
            }
            // The set-up before is told now, and the new one waits in its place for its armour and
            // face lines.
            flush();
            _pending = Pending{ std::move(a_head), {}, std::move(a_passed) };
            _skips.clear();
            _skipped = 0;
            _setup = false;
        }

        void selection(std::string_view a_text)
        {
            // Raised by each line of a set-up and lowered by finish_setup; skip and select lines
            // return early and leave it up.
            _setup = true;
            const auto skipping = tested(LogCatalogue::kSkippingCandidate, a_text);
            const auto selecting = skipping ? std::nullopt : tested(LogCatalogue::kSelectingCandidate, a_text);
            // A selection closes nothing. Its name is kept for the line with the outcome, which
            // may not name the actor itself.
            if (selecting) {
                _selected = name_of(selecting->name);
                return;
            }
            if (skipping) {
                // Counts each skip but keeps only the first ones, so memory stays small however
                // many actors are passed over.
                if (++_skipped <= kSkipsNamed) {
                    _skips.push_back({ name_of(skipping->name), std::string(skipping->code) });
                }
                return;
            }
            const bool passed = _skipped > 0;
            if (const auto switched = MatchLogText(LogCatalogue::kModelSwitched, a_text)) {
                // The name from the select line comes first, and the actor in the switch line only
                // stands in. This local name hides the function shown within the block.
                const auto shown = _selected.empty() ? name_of((*switched)[0]) : _selected;
                finish_setup(fmt::format("A container menu showed {}", shown),
                    passed ? fmt::format(" Passed over first: {}.", passed_over()) : std::string());
                // Tells dressing that the armour and face lines that follow belong to a menu that
                // shows an actor.
                _switched = true;
                _selected.clear();
                return;
            }
            // All other outcomes leave the model alone, so later armour and face lines must not be
            // added to them.
            _switched = false;
            if (is(LogCatalogue::kMenuNotOpen, a_text)) {
                finish_setup("The game set up the menu model while no container menu was open: nothing to do "
                             "(normal)");
            } else if (is(LogCatalogue::kTakeAllButtonHidden, a_text)) {
                // The log has one line for two causes, and the last settings read tell them apart.
                // If the setting is unknown, the hidden button is named.
                finish_setup(setting("bDynamicallySwitchMenuModel") == 0
                        ? "A container menu showed the player: bDynamicallySwitchMenuModel=0, so Brevanth does nothing"
                        : "A container menu showed the player: its take-all button was not visible (a menu you "
                          "cannot take from)");
            } else if (is(LogCatalogue::kNoHighActors, a_text)) {
                finish_setup("A container menu showed the player: nobody else was near (no actor in high process)");
            } else if (is(LogCatalogue::kNoDialogueTarget, a_text)) {
                finish_setup(passed
                        ? fmt::format("A container menu showed the player: nobody fit. Passed over: {}", passed_over())
                        : std::string("A container menu showed the player: nobody near fit"));
            } else if (is(LogCatalogue::kNoTargetBase, a_text)) {
                finish_setup(fmt::format("A container menu showed the player: {} was chosen but has no NPC base",
                    _selected.empty() ? "an actor" : _selected));
            } else if (is(LogCatalogue::kNoPlayerBase, a_text)) {
                finish_setup("The game set up a menu model without an NPC base: Brevanth left it alone");
            } else {
                // An unknown line is shown and closes the set-up as well; otherwise its skips
                // would be counted with the next one.
                finish_setup(fmt::format("Brevanth's {} wrote a line this brevanth-check does not know: {}",
                                 LogOrigin::kMenuModel, shown(a_text)),
                    passed ? fmt::format(" Passed over before it: {}.", passed_over()) : std::string());
            }
            // Cleared with each outcome, so that a name never passes on to the next set-up.
            _selected.clear();
        }

        // The armour and face hooks follow the switch in the same set-up.
        void dressing(bool a_armour, std::string_view a_text)
        {
            const auto& invalid = a_armour ? LogCatalogue::kArmourModelInvalid : LogCatalogue::kFaceModelInvalid;
            if (a_armour ? is(LogCatalogue::kArmourSwitched, a_text) : is(LogCatalogue::kFaceSwitched, a_text)) {
                // _pending may be gone although the switch happened, because another sentence in
                // between has flushed it. The line is then dropped, as its set-up is already told.
                if (_switched && _pending) {
                    bool& told = a_armour ? _pending->armour : _pending->face;
                    // Each hook is named once for a set-up, also when several copies log it. The
                    // words are added as the lines come, which keeps the hooks' order.
                    if (!told) {
                        told = true;
                        _pending->dress += a_armour ? ", in that actor's armour" : ", with a neutral face";
                    }
                }
            } else if (is(invalid, a_text)) {
                // Without a switch before it, this exit is no news: the menu showed the player,
                // and the set-up's sentence has already said why.
                if (_switched) {
                    say(fmt::format("The {} hook did not act on that menu model ({}).", a_armour ? "armour" : "face",
                        shown(a_text.substr(kExit.size()))));
                }
            } else if (a_text.starts_with(kExit)) {  // the actor missing, or an exit this check does not know
                say(fmt::format("Brevanth's {} stopped early: {}.", a_armour ? LogOrigin::kArmour : LogOrigin::kFace,
                    shown(a_text.substr(kExit.size()))));
            }
        }

        // A summary is a start line, one line for each setting and an end line. Settings count
        // only while _reading is filled, so stray ones outside a summary are ignored.
        void reload(std::string_view a_text)
        {
            if (is(LogCatalogue::kIniMissing, a_text)) {
                say("Brevanth.ini was not found: the defaults held, and logging was turned off.");
            } else if (is(LogCatalogue::kSummaryStart, a_text)) {
                // Starts afresh even if an earlier summary had no end line, so halves of two
                // summaries are not mixed.
                _reading = std::vector<std::pair<std::string, int>>{};
            } else if (is(LogCatalogue::kSummaryEnd, a_text) && _reading) {
                // Told only when complete: a summary that breaks off changes neither the settings
                // nor the story.
                settled(*_reading);
                _reading.reset();
            } else if (is(LogCatalogue::kLoggingOff, a_text)) {
                say("Logging was turned off (bLogging=0): from here the log says nothing of Brevanth's decisions.");
            } else if (is(LogCatalogue::kLoggingOn, a_text)) {
                say("Logging was turned on (bLogging=1).");
            } else if (const auto setting = MatchLogText(LogCatalogue::kSummarySetting, a_text);
                       _reading && _reading->size() < kSettingsKept && setting) {
                const auto& [key, value] = *setting;
                // Only the text "1" is on; any other value is taken as 0.
                _reading->emplace_back(shown(key, kNameKept), value == "1" ? 1 : 0);
            }
        }

        void settled(const std::vector<std::pair<std::string, int>>& a_values)
        {
            // The flag holds for one summary. The next one is a real reading again and is compared
            // as usual.
            if (std::exchange(_copyStarting, false)) {
                return;
            }
            std::vector<std::string> all;
            std::vector<std::string> changed;
            for (const auto& [key, value] : a_values) {
                all.push_back(fmt::format("{}={}", key, value));
                // Must come before the new value is stored, or nothing would ever differ. A key
                // not seen before gives -1 and so counts as changed.
                if (setting(key) != value) {
                    changed.push_back(all.back());
                }
                // When the map is full new keys are left out, but a known key still gets its new
                // value.
                if (_settings.size() < kSettingsKept || _settings.contains(key)) {
                    _settings[key] = value;
                }
            }
            // Empty until a first summary has been settled, so it tells the first reading from
            // later ones; it may be filled only after this test.
            if (_story.settings.empty()) {
                say(fmt::format("Settings in effect: {}.", fmt::join(all, ", ")));
            } else if (changed.empty()) {
                say("After a game load the settings were read again, unchanged.");
            } else {
                say(fmt::format("After a game load the settings changed: {}.", fmt::join(changed, ", ")));
            }
            _story.settings = a_values;
            if (setting("bDynamicallySwitchMenuModel") == 0) {
                say("With bDynamicallySwitchMenuModel=0 Brevanth will do nothing: every container menu shows the "
                    "player.");
            }
        }

        void start_up(std::string_view a_text)
        {
            if (is(LogCatalogue::kPostDataLoad, a_text)) {
                // Each copy writes this line when it starts, so the count is the number of copies.
                // Only the first one is told; finish explains the others.
                if (++_copies == 1) {
                    _dataLoaded = true;
                    say("The game loaded its data, and Brevanth began its start-up.");
                } else {
                    _copyStarting = true;  // its settings are the same file read again
                }
            } else if (is(LogCatalogue::kStartedUpAlready, a_text)) {
                // The extender's message again, to the same copy: it changed nothing.
                _copies -= _copies > 1 ? 1 : 0;
                // The repeated message raised _copies from 1 to 2, and that is taken back. The
                // flag goes too: left up, it would make settled swallow the next real change of
                // the settings.
                _copyStarting = false;
                say("The script extender sent its post-data-load message once more; Brevanth, set up already, "
                    "changed nothing (normal).");
            } else if (is(LogCatalogue::kStaticFormsFailed, a_text)) {
                _stopped = true;
                say(fmt::format("The game stopped with Brevanth's box \"{}\": {}.\nWhat to do: check that the "
                                "game's master files are intact (in Steam: verify the game's files) and that no mod "
                                "removes base-game keywords or races.",
                    kStaticFormsBox,
                    _missing.empty() ? std::string("a game object Brevanth needs is missing")
                                     : fmt::format("a game object Brevanth needs is missing: {}", _missing)));
                // Already told in this sentence; otherwise end would tell it a second time.
                _missing.clear();
            }
        }

        // For lines that name no function. A critical one is the box that ended the game and is
        // tested first; the texts of the script extender come next, and any other warning or error
        // is shown as it stands. Lines of other levels are left out.
        void machinery(const LogLine& a_line)
        {
            if (a_line.level == "critical") {
                // Keeps end from adding that no stop is logged.
                _stopped = true;
                say(fmt::format("The game stopped with the box: {}\nWhat to do: {}.", shown_lines(a_line.text),
                    box_fix(a_line.text)));
            } else if (a_line.text.starts_with(SFSE::log_text::kListenerRefused)) {
                // Kept for end, which uses it to explain why the data-load line is missing.
                _refused = true;
                say("The script extender refused Brevanth's listener, so Brevanth did nothing in this start. It does "
                    "that when plugins that come before Brevanth.dll in Data\\SFSE\\Plugins failed to load: its box "
                    "at the game's start lists them and asks \"Exit game? (yes highly suggested)\".\nWhat to do: "
                    "remove those plugins from Data\\SFSE\\Plugins (or update them to ones made for this game "
                    "version).");
            } else if (a_line.text == SFSE::log_text::kInterfaceOutOfDate) {
                say("The script extender is newer than Brevanth knows (\"interface definition is out of date\"): "
                    "usually harmless.");
            } else if (a_line.level == "warning" || a_line.level == "error") {
                say(fmt::format("The log has the {}: {}", a_line.level, shown_lines(a_line.text)));
            }
        }

        LineSplitter _lines;
        // started, readable and settings are filled as lines come; its story is filled only by
        // finish.
        LogStory _story;
        Sentences _told;
        // The latest value of each key, for looking up. _story.settings holds the last summary as
        // a list in the log's order, for showing.
        std::map<std::string, int> _settings;
        // Filled only between a summary's start and end lines.
        std::optional<std::vector<std::pair<std::string, int>>> _reading;
        std::vector<Skip> _skips;  // the first kSkipsNamed of the set-up
        std::size_t _skipped{ 0 };
        std::string _selected;
        std::optional<Pending> _pending;
        std::string _missing;  // the game object LoadStaticVariables did not find, in words
        std::size_t _unreadable{ 0 };
        int _copies{ 0 };
        bool _finishing{ false };
        // Up from a further copy's start-up until its summary has been passed over.
        bool _copyStarting{ false };
        bool _cutLine{ false };
        bool _setup{ false };
        bool _switched{ false };
        bool _dataLoaded{ false };
        bool _refused{ false };
        bool _stopped{ false };
    };

    LogTeller::LogTeller() : _teller(std::make_unique<Teller>()) {}
    // Defined here, where Teller is complete, because the unique_ptr must be able to delete it.
    LogTeller::~LogTeller() = default;

    void LogTeller::read(std::string_view a_bytes) { _teller->read(a_bytes); }

    LogStory LogTeller::finish(const LogEnd& a_end) { return _teller->finish(a_end); }

    LogStory explain_log(std::string_view a_text)
    {
        // The text comes in one piece and is the whole log, so finish is given neither a limit nor
        // an error.
        LogTeller teller;
        teller.read(a_text);
        return teller.finish();
    }
}
