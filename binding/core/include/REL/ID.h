#pragma once
// REL::ID: an address-library identifier, resolved to an address in the running game.
// REL::Relocation: a holder that resolves once and hands the address (or a call) out afterwards.
// REL::SharedRelocation: one process-wide cell per identifier, resolved on first use.

#include "REL/AddressCheck.h"
#include "REL/Resolution.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

namespace REL
{
    class ID
    {
    public:
        constexpr explicit ID(std::uint64_t a_id) noexcept : _id(a_id) {}

        // The identifier's row judged against the game image; loads the library on first use (a
        // library that cannot be loaded is fatal there). A fault leaves the decision to the caller.
        [[nodiscard]] Resolution resolve(AddressKind a_kind) const;

        // resolve()'s address, for callers whose identifiers the start-up has already resolved
        // (the table's entries, the hooked function): a fault is fatal, since the address must
        // never be called or read.
        [[nodiscard]] std::uintptr_t address(AddressKind a_kind) const;
        [[nodiscard]] constexpr std::uint64_t id() const noexcept { return _id; }

    private:
        std::uint64_t _id;
    };

    // The box's text for a_resolution's fault, naming the loaded library's file.
    [[nodiscard]] std::string fault_text(const Resolution& a_resolution);

    // The kind of address that holds a T: game code for a function type, data otherwise.
    template <class T>
    inline constexpr AddressKind kind_of = std::is_function_v<T> ? AddressKind::function : AddressKind::data;

    template <class T>
    class Relocation
    {
    public:
        explicit Relocation(ID a_id) : _address(a_id.address(kind_of<T>)) {}

        [[nodiscard]] std::uintptr_t address() const noexcept { return _address; }

        // T is a function type: the game function; T is an object pointer type: the object.
        [[nodiscard]] auto get() const noexcept
        {
            if constexpr (std::is_function_v<T>) {
                return reinterpret_cast<T*>(_address);
            } else {
                return reinterpret_cast<T>(_address);
            }
        }

        template <class... Args>
        decltype(auto) operator()(Args&&... a_args) const requires std::is_function_v<T>
        {
            return get()(std::forward<Args>(a_args)...);
        }

    private:
        std::uintptr_t _address;
    };

    // T is the type the game keeps at the identified address (a singleton pointer, say): cell()
    // hands out the one shared cell holding that address, and the caller reads through it.
    template <class T, std::uint64_t Id>
    struct SharedRelocation
    {
        [[nodiscard]] static T* const& cell()
        {
            static T* const s_cell = reinterpret_cast<T*>(ID{ Id }.address(kind_of<T>));
            return s_cell;
        }
    };
}
