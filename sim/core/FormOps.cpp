// Forms: the form lookup, the form's virtual slots (form type, editor ID), the full-name
// component's name, the native full name and the run-time cast to the full-name component.

#include "Operations.h"
#include "GameOps.h"

namespace sim
{
    // Records the requested ID before searching, so failed lookups are recorded too. An unknown ID
    // gives null without a fault.
    GameForm* GameOps::FormByID(World& a_world, std::uint32_t a_formID)
    {
        a_world.Calls().Count(Op::formById);
        a_world.Calls().FormLookedUp(a_formID);
        const auto it = a_world.Forms().byFormID.find(a_formID);
        return it != a_world.Forms().byFormID.end() ? it->second : nullptr;
    }

    // Reads straight through the form, so a_form must be a form whose info pointer is set.
    std::uint8_t GameOps::FormType(World& a_world, const GameForm* a_form)
    {
        a_world.Calls().Count(Op::formType);
        return a_form->info->formType;
    }

    // Null stands for a form that answers no editor ID. Otherwise the pointer leads into the
    // form's own record and holds only while that string is unchanged.
    const char* GameOps::EditorID(World& a_world, const GameForm* a_form)
    {
        a_world.Calls().Count(Op::editorID);
        return a_form->info->noEditorID ? nullptr : a_form->info->editorID.c_str();
    }

    const char* GameOps::ComponentName(World& a_world, const GameFullName* a_component)
    {
        a_world.Calls().Count(Op::fullName);
        return a_component->name;
    }

    // A null form quietly gives null, before the check that expects a known form. Null is also the
    // answer for a form with no native name.
    const char* GameOps::NativeFullName(World& a_world, const GameForm* a_form)
    {
        a_world.Calls().Count(Op::nativeFullName);
        if (a_form == nullptr) {
            return nullptr;
        }
        const auto* info = ExpectForm(a_world, a_form, "native full name", 1);
        return info != nullptr && info->nativeName ? info->nativeName->c_str() : nullptr;
    }

    // Finds the full-name component of a form, for the one pair of types the host supports.
    void* GameOps::RuntimeCast(World& a_world, void* a_object, std::int32_t a_delta, void* a_source, void* a_target,
        std::int32_t a_isReference)
    {
        a_world.Calls().Count(Op::runtimeCast);
        // Nonzero values here are reported but do not stop the cast, unlike a wrong type pair,
        // which ends it with null.
        if (a_delta != 0 || a_isReference != 0) {
            a_world.Fault(
                fmt::format("run-time cast: offset {} and reference flag {} should both be 0", a_delta, a_isReference));
        }
        if (a_source != &game::formClassType || a_target != &game::fullNameType) {
            a_world.Fault(fmt::format("run-time cast: from {} to {} is not form class to full-name component",
                Address(a_source), Address(a_target)));
            return nullptr;
        }
        if (a_object == nullptr) {
            return nullptr;
        }
        const auto* info = ExpectForm(a_world, a_object, "run-time cast", 1);
        // References are turned away because the cast below assumes the layout of GameBaseForm. A
        // form without a full name has no component to offer, so null is an ordinary answer here.
        if (info == nullptr || info->reference || !info->fullName) {
            return nullptr;
        }
        // The result points at the component inside the form, not at the start of the form, and
        // lives as long as the form does. ComponentName takes a pointer of this kind.
        return &static_cast<GameBaseForm*>(a_object)->fullName;
    }
}
