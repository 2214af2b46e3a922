/*
 * Prepares the name and contents of an address library in memory, as a scenario describes it, and
 * leaves writing it to the caller. Symbol addresses first become rows of ID and offset; the
 * builder then drops the omitted rows, picks the contents by mode and lays the patches over the
 * result. That order matters, because encoding uses the rows that are left and patches need
 * finished bytes. A description that cannot be followed ends in a ScenarioError.
 */
#include "AddressLibraryFile.h"

#include "Text.h"

#include <algorithm>

namespace sim
{
    namespace
    {
        // The host's pointers are 8 bytes: the scale of scaled offsets.
        constexpr std::uint32_t kPointerSize = 8;
    }

    // An offset is the address less the image base: a symbol at 0x140001230 with base 0x140000000
    // gives 0x1230. The base must be that of the module holding the symbols, as the unsigned
    // subtraction would wrap for an address below it.
    std::vector<LibraryRow> SymbolRows(const std::vector<Symbol>& a_symbols, std::uintptr_t a_imageBase)
    {
        std::vector<LibraryRow> rows;
        for (const auto& symbol : a_symbols) {
            rows.push_back({ symbol.id, reinterpret_cast<std::uintptr_t>(symbol.address) - a_imageBase });
        }
        return rows;
    }

    LibraryFile BuildLibraryFile(
        const json& a_desc, std::vector<LibraryRow> a_rows, const GameVersion& a_running, bool a_steam)
    {
        const auto mode = Get<std::string>(a_desc, "mode", "generated");
        // Omission comes before the mode is looked at, so it shapes every mode that encodes rows.
        // All rows with the ID go, and an ID without a row is ignored.
        for (const auto& id : Get<json>(a_desc, "omit", json::array())) {
            const auto omitted = ToU64(id, "omit");
            std::erase_if(a_rows, [&](const LibraryRow& a_row) { return a_row.id == omitted; });
        }

        LibraryFile file;
        file.name = Get<std::string>(a_desc, "fileName", LibraryFileName(a_running, a_steam));
        const auto generated = [&](const GameVersion& a_version) {
            return EncodeLibrary(a_rows, a_version, "SimHost", kPointerSize);
        };

        // The modes "missing" and "folder" leave the bytes unset, which is different from an empty
        // file.
        if (mode == "generated") {
            file.bytes = generated(a_running);
        } else if (mode == "missing") {
        } else if (mode == "folder") {
            file.folder = true;
        } else if (mode == "mismatched") {
            GameVersion version = a_running;
            // Without a given version, a build one higher is enough to differ from the running
            // game. A given version replaces this one as it stands.
            ++version.build;
            if (a_desc.contains("version")) {
                const auto given = ParseVersion(Get<std::string>(a_desc, "version", ""));
                if (!given) {
                    throw ScenarioError(
                        "addressLibrary.version is not a version A.B.C.D: " + a_desc.at("version").dump());
                }
                version = *given;
            }
            file.bytes = generated(version);
        } else if (mode == "truncated") {
            file.bytes = generated(a_running);
            // The minimum keeps resize from growing the file: of 4000 bytes, a limit of 100 leaves
            // 100 and a limit of 5000 leaves 4000. With no limit given, the file exists but is
            // empty.
            file.bytes->resize(std::min<std::size_t>(file.bytes->size(), GetU64(a_desc, "bytes", 0)));
        } else if (mode == "given") {
            const auto bytes = a_desc.contains("hex") ? FromHex(a_desc.at("hex").get<std::string>())
                                                      : FromBase64(Get<std::string>(a_desc, "base64", ""));
            if (!bytes) {
                throw ScenarioError("the given address library is neither hexadecimal nor base64");
            }
            file.bytes = *bytes;
        } else {
            throw ScenarioError("unknown address-library mode \"" + mode + "\"");
        }

        // Bytes written over the file in place, to damage one field or entry.
        for (const auto& patch : Get<json>(a_desc, "patch", json::array())) {
            const auto at = GetU64(patch, "at", 0);
            const auto bytes = FromHex(Get<std::string>(patch, "hex", ""));
            // The position is compared with the size before the subtraction, which would otherwise
            // wrap. In a file of 100 bytes, a patch at 98 may hold 2 bytes but not 3. A patch also
            // fails when the mode produced no bytes.
            if (!file.bytes || !bytes || at > file.bytes->size() || file.bytes->size() - at < bytes->size()) {
                throw ScenarioError(
                    "an address-library patch is not hexadecimal or does not lie inside the file: " + patch.dump());
            }
            // Patches are applied in the order listed, so a later one wins where two overlap, and
            // the file size never changes.
            std::copy(bytes->begin(), bytes->end(), file.bytes->begin() + static_cast<std::ptrdiff_t>(at));
        }
        return file;
    }
}
