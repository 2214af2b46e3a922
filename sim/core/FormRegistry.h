#pragma once
// The world's forms and references: storage with stable addresses, the form and handle lookups, the registries that
// list them, and what the plugin holds of them.

#include "Json.h"
#include "Layout.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace sim
{
    struct FormInfo
    {
        std::string editorID;
        bool noEditorID{ false };               // the editor-ID query answers null
        std::optional<std::string> fullName;    // the component's display name; none: no component
        std::optional<std::string> nativeName;  // what the native full-name query answers
        std::uint8_t formType{ kFormTypeOther };
        bool reference{ false };

        // References only.
        std::vector<GameForm*> keywords;
        std::vector<std::string> armour;
        std::uint32_t dialogue{ 0 };  // the value the dialogue condition writes
        bool teammate{ false };
        std::uint32_t handle{ 0 };
    };

    struct FormRegistry
    {
        // Null for anything the host does not know.
        [[nodiscard]] FormInfo* InfoOf(const void* a_object) const
        {
            const auto it = known.find(a_object);
            return it != known.end() ? it->second : nullptr;
        }

        [[nodiscard]] GameReference* ReferenceOf(const void* a_object) const
        {
            const auto* info = InfoOf(a_object);
            return info != nullptr && info->reference ? static_cast<GameReference*>(const_cast<void*>(a_object))
                                                      : nullptr;
        }

        // Storage with stable addresses.
        std::deque<GameBaseForm> baseForms;
        std::deque<GameReference> references;
        std::deque<FormInfo> infos;
        std::deque<GameExtraList> extraLists;
        std::unordered_set<const GameExtraList*> knownLists;
        std::deque<GameExtraData> extraData;
        std::vector<std::unique_ptr<std::byte[]>> pooled;

        std::unordered_map<std::uint32_t, GameForm*> byFormID;  // what the form lookup finds
        std::unordered_map<const void*, FormInfo*> known;       // every form and reference
        std::unordered_map<std::uint32_t, GameReference*> byHandle;
        std::vector<GameForm*> keywordForms;  // in creation order
        std::uint32_t nextFormID{ 0x00F00001 };
        std::uint32_t nextReferenceID{ 0xFF000001 };
        std::uint32_t nextHandle{ 0x100 };

        std::unique_ptr<GameProcessRegistry> processRegistry;
        std::vector<std::uint32_t> handleArray;
        std::unique_ptr<GameLoadedData> loadedData;
        std::vector<GameForm*> keywordArray;
        GameReference* player{ nullptr };

        // What the plugin holds: the fixed strings it made (with their storage) and the references it looked up, with
        // their counts.
        std::unordered_map<GamePooledString*, std::unique_ptr<std::byte[]>> liveStrings;
        std::unordered_map<const GameReference*, int> held;
    };
}
