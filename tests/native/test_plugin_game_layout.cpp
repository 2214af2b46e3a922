// The game's layouts as the plugin reads them: fields at their offsets, virtuals by slot, the
// pooled-string chain, and the open-menu scan, over objects made of plain memory.

#include "MenuScan.h"
#include "RE/CallResult.h"
#include "RE/Registries.h"
#include "RE/TESObjectREFR.h"
#include "test_plugin_fakes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
    // Only values MSVC and MinGW pass and return alike cross between the plugin and the game:
    // MinGW's long double is 80 bits where MSVC's is a double, and a class comes back differently.
    struct TwoInts
    {
        int a;
        int b;
    };
    // Checked while compiling, so a concept that starts to accept or refuse another type stops the
    // build before a test runs.
    static_assert(RE::CallResult<void> && RE::CallResult<bool> && RE::CallResult<std::uint64_t>);
    static_assert(RE::CallResult<float> && RE::CallResult<const char*> && RE::CallResult<std::byte>);
    static_assert(!RE::CallResult<long double> && !RE::CallResult<double> && !RE::CallResult<TwoInts>);
    static_assert(RE::CallArgument<bool> && RE::CallArgument<std::uint32_t> && RE::CallArgument<float>);
    static_assert(RE::CallArgument<void*> && RE::CallArgument<const TwoInts*>);
    // As an argument void is refused, though it is accepted as a result. A class is refused both
    // by value and by reference; a pointer to one passes, as the assertion above has it.
    static_assert(!RE::CallArgument<void> && !RE::CallArgument<long double> && !RE::CallArgument<double>);
    static_assert(!RE::CallArgument<TwoInts> && !RE::CallArgument<const TwoInts&>);

    // The form ID is read straight from the bytes at 0x28. The type and the editor ID are kept
    // outside those bytes, so the right answers can come back only through the function table the
    // object's first field points to.
    TEST(GameLayout, FormFieldsAndSlots)
    {
        FakeObject form;
        form.Set<std::uint32_t>(0x28, 0x0001A2B3);
        form.formType = 0x4B;
        form.text = "ExampleEditorID";
        const auto* tesForm = form.As<RE::TESForm>();
        EXPECT_EQ(tesForm->GetFormID(), 0x0001A2B3u);
        EXPECT_EQ(tesForm->GetFormType(), 0x4B);
        EXPECT_STREQ(tesForm->GetFormEditorID(), "ExampleEditorID");
    }

    TEST(GameLayout, ReferenceFields)
    {
        FakeObject base;
        FakeObject list;
        FakeObject ref;
        // Three 4-byte floats in a row fill 0x8C to 0x97, and the base pointer follows at 0x98.
        // The values differ, so swapped axes would show, and a float holds each of them exactly,
        // so plain equality is enough.
        ref.Set(0x8C, 1.5f);
        ref.Set(0x90, -2.0f);
        ref.Set(0x94, 1e6f);
        ref.Set(0x98, base.As<RE::TESForm>());
        ref.Set(0xC8, list.As<RE::ExtraDataList>());
        const auto* reference = ref.As<RE::TESObjectREFR>();

        const RE::Position3 position = reference->GetPosition();
        EXPECT_EQ(position.x, 1.5f);
        EXPECT_EQ(position.y, -2.0f);
        EXPECT_EQ(position.z, 1e6f);
        EXPECT_EQ(reference->GetBaseObject(), base.As<RE::TESForm>());
        EXPECT_EQ(reference->GetExtraList(), list.As<RE::ExtraDataList>());
        // The lock is an address inside the list, 0x20 bytes from its start, not a pointer stored
        // there: the bytes at 0x20 are still zero, so reading them as a pointer would give null.
        EXPECT_EQ(reference->GetExtraList()->GetLock(), static_cast<void*>(list.bytes.data() + 0x20));
    }

    TEST(GameLayout, Registries)
    {
        std::uint32_t handles[] = { 0, 7, 9 };
        FakeObject processes;
        processes.Set<std::uint32_t>(0x58, 3);
        // The address of the array is stored, not its contents, so the array has to outlive each
        // read through the registry.
        processes.Set(0x60, &handles[0]);
        const auto* registry = processes.As<RE::ProcessRegistry>();
        // Asserted, not merely expected: with a wrong count the test ends here instead of indexing
        // on.
        ASSERT_EQ(registry->GetHighActorCount(), 3u);
        // Index 2 is the last of the three handles. Reading 9 there shows that the pointer at 0x60
        // is followed and that entries are 4 bytes apart.
        EXPECT_EQ(registry->GetHighActorHandle(2), 9u);

        FakeObject keyword;
        // The keyword array holds pointers and its first one is null. The registry hands that null
        // back as it stands and still counts it, so a caller walking the keywords has to check
        // each one.
        RE::BGSKeyword* keywords[] = { nullptr, keyword.As<RE::BGSKeyword>() };
        FakeObject data;
        data.Set<std::uint32_t>(0xD8, 2);
        data.Set(0xE0, &keywords[0]);
        const auto* loaded = data.As<RE::LoadedDataRegistry>();
        ASSERT_EQ(loaded->GetKeywordCount(), 2u);
        EXPECT_EQ(loaded->GetKeywordAt(0), nullptr);
        EXPECT_EQ(loaded->GetKeywordAt(1), keyword.As<RE::BGSKeyword>());
    }

    // A pool entry holding text, or forwarding to another entry.
    struct PoolEntry
    {
        FakeObject memory;

        // Writes the length at 0x08 and the characters with their terminator at 0x18. The length
        // is given apart from the text so that a test can make the two disagree. The text must not
        // be null and must fit the 0x400 bytes: 1024 - 24 leaves room for 999 characters and the
        // terminator, and the copy does not check this.
        static std::unique_ptr<PoolEntry> Text(const char* a_text, std::uint32_t a_length)
        {
            auto entry = std::make_unique<PoolEntry>();
            entry->memory.Set(0x08, a_length);
            std::memcpy(entry->memory.bytes.data() + 0x18, a_text, std::strlen(a_text) + 1);
            return entry;
        }
        // The place at 0x08 that holds the length in a text entry holds the next entry's address
        // here; bit 0x02 of the byte at 0x14 tells the two apart, and Text leaves that byte zero.
        // The target is not owned and has to outlive this entry.
        static std::unique_ptr<PoolEntry> Forward(const PoolEntry* a_to, std::uint8_t a_flags = 0x02)
        {
            auto entry = std::make_unique<PoolEntry>();
            // The conditional gives a null of pointer type, so Set writes the full width of a
            // pointer for a null target too.
            entry->memory.Set(0x08, a_to != nullptr ? a_to->get() : nullptr);
            entry->memory.Set<std::uint8_t>(0x14, a_flags);
            return entry;
        }
        // As() is not const, hence the cast; the entry is only read through the pointer returned.
        const RE::PooledStringEntry* get() const { return const_cast<FakeObject&>(memory).As<RE::PooledStringEntry>(); }
    };

    TEST(GameLayout, PooledStringFollowsForwardingChain)
    {
        const auto text = PoolEntry::Text("Ilse Marrow", 12);
        const auto once = PoolEntry::Forward(text.get());
        // Two steps lead to the text: twice to once, once to text. Its flags 0x03 still have bit
        // 0x02 set.
        const auto twice = PoolEntry::Forward(once.get(), 0x03);  // other flag bits do not matter
        const auto dangling = PoolEntry::Forward(nullptr);
        const auto empty = PoolEntry::Text("", 0);
        // The characters are in place at 0x18 but the length is 0, and the length decides.
        const auto zeroLength = PoolEntry::Text("stale", 0);

        // text.get() is the PoolEntry the pointer owns, while text->get() is the address of the
        // entry's bytes as the game's type. Forward takes the first, the reader the second.
        EXPECT_EQ(RE::PooledStringEntry::Text(text->get()), "Ilse Marrow");
        EXPECT_EQ(RE::PooledStringEntry::Text(once->get()), "Ilse Marrow");
        EXPECT_EQ(RE::PooledStringEntry::Text(twice->get()), "Ilse Marrow");
        EXPECT_EQ(RE::PooledStringEntry::Text(dangling->get()), "");
        EXPECT_EQ(RE::PooledStringEntry::Text(empty->get()), "");
        EXPECT_EQ(RE::PooledStringEntry::Text(zeroLength->get()), "") << "a zero length reads as empty";
        EXPECT_EQ(RE::PooledStringEntry::Text(nullptr), "");
    }

    TEST(GameLayout, ExtraNameEntryReadsItsPooledString)
    {
        const auto text = PoolEntry::Text("Brann", 5);
        const auto forward = PoolEntry::Forward(text.get());
        FakeObject entry;
        entry.Set(0x18, forward->get());
        EXPECT_EQ(entry.As<RE::ExtraNameEntry>()->GetName(), "Brann");

        // Apart from its table pointer an untouched object is all zero, so the name pointer at
        // 0x18 is null and the name comes back empty.
        FakeObject unnamed;
        EXPECT_EQ(unnamed.As<RE::ExtraNameEntry>()->GetName(), "");
    }

    // A UI object with open menus.
    class OpenMenus
    {
    public:
        // Builds the array of menu pointers in the order of the names. A null name puts a null in
        // its place, so an index in the list given is also the index in the array. The names are
        // kept as pointers and must outlive this object.
        explicit OpenMenus(std::vector<const char*> a_names)
        {
            for (const char* name : a_names) {
                if (name == nullptr) {
                    _entries.push_back(nullptr);
                    continue;
                }
                // Each menu has its own allocation, so the address put in _entries stays good
                // while _menus grows.
                auto& menu = _menus.emplace_back(std::make_unique<FakeObject>());
                menu->text = name;
                _entries.push_back(menu->As<RE::IMenu>());
            }
            // Count and address are stored after the loop because push_back may move the array; an
            // address taken earlier could point at freed memory. Nothing may be added to _entries
            // from here on.
            _ui.Set(0x3F0, static_cast<std::uint32_t>(_entries.size()));
            _ui.Set(0x3F8, _entries.data());
        }

        const RE::UI& ui() { return *_ui.As<RE::UI>(); }
        // The index is not checked and must be below the number of names given.
        RE::IMenu* at(std::size_t a_index) const { return _entries[a_index]; }

    private:
        std::vector<std::unique_ptr<FakeObject>> _menus;
        std::vector<RE::IMenu*> _entries;
        FakeObject _ui;
    };

    TEST(MenuScan, ExactNameHighestIndexWins)
    {
        // ContainerMenu stands at 1 and at 3, and the menu at 3 is the answer. The null at 2 lies
        // between them and does not end the scan. The other two names sit at the first and the
        // last index, so both ends are covered.
        OpenMenus menus{ { "HUDMenu", "ContainerMenu", nullptr, "ContainerMenu", "InventoryMenu" } };
        EXPECT_EQ(FindOpenMenu(menus.ui(), "ContainerMenu"), menus.at(3));
        EXPECT_EQ(FindOpenMenu(menus.ui(), "HUDMenu"), menus.at(0));
        EXPECT_EQ(FindOpenMenu(menus.ui(), "InventoryMenu"), menus.at(4));
    }

    TEST(MenuScan, NoPartialOrCaseInsensitiveMatch)
    {
        OpenMenus menus{ { "ContainerMenu", "ContainerMenuExtra", nullptr } };
        for (const char* name :
            { "containermenu", "CONTAINERMENU", "Container", "ContainerMenu ", "ontainerMenu", "Extra" }) {
            EXPECT_EQ(FindOpenMenu(menus.ui(), name), nullptr) << name;
        }
        // The longer name is still found in the same object, so the nulls above come from the
        // comparison and not from a list that could not be read.
        EXPECT_EQ(FindOpenMenu(menus.ui(), "ContainerMenuExtra"), menus.at(1));
    }

    TEST(MenuScan, EmptyUIAndNullEntries)
    {
        // With no names the count is 0 and the array address may be null, so the scan may not
        // touch the array before it looks at the count.
        OpenMenus none{ {} };
        EXPECT_EQ(FindOpenMenu(none.ui(), "ContainerMenu"), nullptr);
        // Here the count is 2 and neither entry is a menu: a count above zero does not promise an
        // entry that can be asked for its name.
        OpenMenus nulls{ { nullptr, nullptr } };
        EXPECT_EQ(FindOpenMenu(nulls.ui(), "ContainerMenu"), nullptr);
    }
}
