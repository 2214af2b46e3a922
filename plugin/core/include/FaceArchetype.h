#pragma once
// Face-archetype keywords are recognised by their editor ID.

#include <string_view>

// True when the editor ID contains "AnimFace" anywhere, byte for byte; false for null.
[[nodiscard]] inline bool IsFaceArchetypeEditorID(const char* a_editorID) noexcept
{
    return a_editorID != nullptr && std::string_view{ a_editorID }.find("AnimFace") != std::string_view::npos;
}
