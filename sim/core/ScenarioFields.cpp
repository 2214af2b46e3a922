/*
 * Checks a scenario by walking it in step with a table of shapes, itself written as JSON, and
 * throws ScenarioError with the path of the first mismatch. Check chooses by the shape and calls
 * CheckObject, CheckEvent or CheckU32; objects and lists lead back to Check with a longer path.
 * FieldPaths walks the same tables without a scenario, so its list follows what the check accepts.
 * Each table is parsed on first use and then shared, unchanged, for the rest of the run.
 */
#include "ScenarioFields.h"

#include <fmt/format.h>

#include <cstdint>
#include <string>

namespace sim
{
    namespace
    {
        // Each field with the shape of its value: null (any value), an object of fields ("*"
        // stands for any name; "~bare": a bare value may stand for the object, read as such),
        // [shape] (a list of such values), "event" (an event, by its kind) or "u32".
        const json& Scenario()
        {
            static const json fields = json::parse(R"({
                "gameFolder": null, "gameVersion": null, "platform": null, "ini": null,
                "addressLibrary": { "mode": null, "version": null, "bytes": null, "hex": null, "base64": null,
                    "omit": null, "patch": [{ "at": null, "hex": null }], "fileName": null },
                "plugin": { "file": null, "present": null, "dll": null, "machine": null, "renameExport": null,
                    "cut": null, "probe": { "*": null }, "record": null },
                "otherPlugins": [{ "file": null, "dll": null, "machine": null, "renameExport": null, "cut": null,
                    "probe": { "*": null }, "record": null }],
                "extender": { "version": null, "loadGameMessages": null, "nullLoadInterface": null,
                    "versions": { "messaging": null, "trampoline": null, "menu": null, "task": null },
                    "refuseListener": null, "noMessaging": null, "noTrampoline": null, "nullBlock": null,
                    "branchPoolSize": null, "lockedSites": null, "holdLog": null, "boxAnswer": null,
                    "failMemory": { "reservations": null, "queries": null } },
                "forms": [{ "formId": null, "type": null, "editorId": null, "name": null, "nativeName": null,
                    "formType": null, "race": null }],
                "missingForms": null,
                "player": "actor", "actors": ["actor"], "menuActor": "actor",
                "ui": { "menus": ["menu"], "openMenus": null },
                "processRegistry": { "rawHandles": null },
                "loadedData": { "keywords": null },
                "menuModel": { "value": null, "animationAnswer": null, "keyword": null, "sites": { "*": null } },
                "events": ["event"]
            })");
            return fields;
        }

        // The shapes named by a text in Scenario(), Events() and here.
        const json& Named(const std::string& a_name)
        {
            static const json named = json::parse(R"({
                "actor": { "formId": null, "name": null, "base": null, "baseFormId": null, "baseEditorId": null,
                    "race": null, "editorId": null, "formType": null, "position": null, "keywords": null,
                    "human": null, "crew": null, "teammate": null, "inDialogue": null, "armour": null,
                    "handle": null, "inHighProcess": null, "extraData": null,
                    "referenceName": { "~bare": true, "text": null, "forwards": null } },
                "menu": { "name": null, "movie": null, "root": null, "takeAll": "value",
                    "variables": { "*": "value" } },
                "value": { "~bare": true, "type": null, "value": null, "managed": null, "innerNull": null,
                    "tag": null, "payload": null }
            })");
            // Throws for a name that has no entry, so a new shape text needs one here, unless
            // Check and Collect handle it themselves as they do "event" and "u32".
            return named.at(a_name);
        }

        // The fields of each kind of event, in the order they are documented.
        const json& Events()
        {
            // A list of pairs keeps this order, and the refusal of an unknown event names the
            // kinds in it.
            static const json events = json::parse(R"([
                ["message", { "type": null, "sender": null }],
                ["gameLoad", { "save": null }],
                ["ini", { "text": null, "hex": null, "delete": null, "directory": null, "replace": null }],
                ["loadsDuringSetUps", { "rounds": null, "texts": null, "maxLoads": null }],
                ["modelSetup", { "count": null, "twin": null, "playerBase": null, "menuActor": null,
                    "playerActor": null, "value": null }],
                ["setBase", { "actor": null, "base": null }],
                ["setMenus", { "menus": ["menu"] }],
                ["probe", { "dll": null, "function": null, "argument": null }],
                ["wait", { "ms": "u32" }]
            ])");
            return events;
        }

        // What a value is, in the words of a refusal.
        std::string KindOf(const json& a_value)
        {
            switch (a_value.type()) {
            case json::value_t::boolean:
                return "true or false";
            case json::value_t::string:
                return "a text";
            case json::value_t::number_integer:
            case json::value_t::number_unsigned:
                return "a number";
            case json::value_t::number_float:
                return "a decimal number";
            case json::value_t::array:
                return "a list";
            case json::value_t::object:
                return "an object";
            default:
                return "null";
            }
        }

        std::string Shown(const json& a_value)
        {
            // Quotes keep a text apart from a number: the text 5 is shown as '5', the number as 5.
            return a_value.is_string() ? "'" + a_value.get<std::string>() + "'" : a_value.dump();
        }

        std::string Member(const std::string& a_path, const std::string& a_key)
        {
            // The scenario itself has an empty path, so its fields are named without a leading
            // dot.
            return a_path.empty() ? a_key : a_path + "." + a_key;
        }

        // Declared ahead because Check and CheckObject call each other.
        void Check(const json& a_value, const json& a_shape, const std::string& a_path);

        void CheckObject(const json& a_value, const json& a_fields, const std::string& a_path)
        {
            // Null passes for every object shape, as if the field were left out. With "~bare"
            // whatever is not an object passes too, and its content is not checked here.
            if (a_value.is_null() || (!a_value.is_object() && a_fields.contains("~bare"))) {
                return;
            }
            if (!a_value.is_object()) {
                throw ScenarioError(fmt::format("{}: an object, not {}", a_path, KindOf(a_value)));
            }
            // Walks the scenario's keys and not the shape's, so a missing field is never refused
            // here.
            for (const auto& [key, item] : a_value.items()) {
                const auto field = a_fields.find(key);
                const auto any = a_fields.find("*");
                if (field == a_fields.end() && any == a_fields.end()) {
                    throw ScenarioError("unknown field " + Member(a_path, key));
                }
                // The field's own shape goes before "*". For ui.menus[0].variables.gold with the
                // value 5, "gold" falls to "*", whose shape "value" allows a bare value, so 5 is
                // accepted.
                Check(item, field != a_fields.end() ? *field : *any, Member(a_path, key));
            }
        }

        void CheckEvent(const json& a_value, const std::string& a_path)
        {
            // Unlike other objects an event may not be null, since its kind is needed to find its
            // fields.
            if (!a_value.is_object()) {
                throw ScenarioError(fmt::format("{}: an event is an object, not {}", a_path, KindOf(a_value)));
            }
            // A missing kind becomes null, which matches no entry and so ends in the refusal below
            // with the list of kinds.
            const json kind = a_value.contains("event") ? a_value.at("event") : json();
            std::string kinds;
            for (const auto& entry : Events()) {
                if (entry[0] == kind) {
                    // Works on a copy because the shared table must stay as it is. The added
                    // "event" field is the kind itself, which would otherwise be refused as
                    // unknown.
                    json fields = entry[1];
                    fields["event"] = nullptr;
                    CheckObject(a_value, fields, a_path);
                    return;
                }
                kinds += (kinds.empty() ? "" : ", ") + entry[0].get<std::string>();
            }
            throw ScenarioError(fmt::format("{}.event: {} is no event; the events are {}", a_path, Shown(kind), kinds));
        }

        void CheckU32(const json& a_value, const std::string& a_path)
        {
            // A number written as 2.0 is stored as a decimal number and is refused, though its
            // value is whole.
            if (!a_value.is_number_integer()) {
                throw ScenarioError(fmt::format("{}: a whole number, not {}", a_path, KindOf(a_value)));
            }
            // The parser stores whole numbers from 0 up as unsigned and negative ones as signed,
            // so each side has one bound to test: 4294967295 passes, 4294967296 and -1 do not.
            if (a_value.is_number_unsigned() ? a_value.get<std::uint64_t>() > UINT32_MAX
                                             : a_value.get<std::int64_t>() < 0) {
                throw ScenarioError(
                    fmt::format("{}: {} is out of range (0 to {})", a_path, a_value.dump(), UINT32_MAX));
            }
        }

        void Check(const json& a_value, const json& a_shape, const std::string& a_path)
        {
            // A null shape matches none of the branches, so any value passes. "event" and "u32"
            // must come before the general text branch, which would look them up in Named and
            // fail.
            if (a_shape.is_object()) {
                CheckObject(a_value, a_shape, a_path);
            } else if (a_shape.is_array()) {
                // Null is refused for a list, although CheckObject lets it pass for an object.
                if (!a_value.is_array()) {
                    throw ScenarioError(fmt::format("{}: a list, not {}", a_path, KindOf(a_value)));
                }
                for (std::size_t i = 0; i < a_value.size(); ++i) {
                    // The shape's single element serves for every item, and an empty list passes.
                    Check(a_value[i], a_shape[0], fmt::format("{}[{}]", a_path, i));
                }
            } else if (a_shape == "event") {
                CheckEvent(a_value, a_path);
            } else if (a_shape == "u32") {
                CheckU32(a_value, a_path);
            } else if (a_shape.is_string()) {
                Check(a_value, Named(a_shape.get<std::string>()), a_path);
            }
        }
    }

    namespace
    {
        // Adds an entry for the path and goes down into what the shape holds. Named shapes must
        // not lead back to themselves: no scenario limits the depth here, so the recursion would
        // not end.
        void Collect(const json& a_shape, const std::string& a_path, std::map<std::string, bool>& a_paths)
        {
            if (a_shape.is_object()) {
                // An object with "*" takes names that cannot be listed, so it counts as read
                // whole.
                a_paths[a_path] = a_shape.contains("*");
                for (const auto& [key, item] : a_shape.items()) {
                    // These two keys are marks on the shape, not fields a scenario can hold.
                    if (key != "*" && key != "~bare") {
                        Collect(item, Member(a_path, key), a_paths);
                    }
                }
            } else if (a_shape.is_array()) {
                a_paths[a_path] = false;
                // A list gives an entry for itself and one for its items: "addressLibrary.patch"
                // and "addressLibrary.patch[]" are false, then "addressLibrary.patch[].at" is
                // true.
                Collect(a_shape[0], a_path + "[]", a_paths);
            } else if (a_shape.is_null() || a_shape == "u32") {
                a_paths[a_path] = true;
            } else if (a_shape != "event") {
                a_paths[a_path] = false;
                const auto name = a_shape.get<std::string>();
                // The path starts afresh at the shape's name, so "player" and "menuActor" both
                // lead to "actor.formId". Repeated visits write the same entries again.
                Collect(Named(name), name, a_paths);
            }
        }
    }

    std::map<std::string, bool> FieldPaths()
    {
        std::map<std::string, bool> paths;
        Collect(Scenario(), "", paths);
        // The walk starts with an empty path and enters the scenario itself under it, which is no
        // field.
        paths.erase("");
        for (const auto& entry : Events()) {
            for (const auto& [key, item] : entry[1].items()) {
                // Collect passes over "event" shapes, so their fields are added here, as in "event
                // wait.ms". The "event" field that CheckEvent adds is not in the table and so not
                // in the result.
                Collect(item, "event " + entry[0].get<std::string>() + "." + key, paths);
            }
        }
        return paths;
    }

    void CheckFields(const json& a_scenario)
    {
        // Tested here because CheckObject would let a null scenario pass and has no path to name
        // for any other value.
        if (!a_scenario.is_object()) {
            throw ScenarioError("a scenario is a JSON object");
        }
        Check(a_scenario, Scenario(), "");
    }
}
