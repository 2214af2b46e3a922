// Forms: the form lookup, the form's virtual slots (form type, editor ID), the full-name
// component's name, the native full name and the run-time cast to the full-name component.

#include "Operations.h"
#include "GameOps.h"

namespace sim
{
    GameForm* GameOps::FormByID(std::uint32_t a_formID)
    {
        auto& w = W();
        w.Calls().Count(Op::formById);
        w.Calls().FormLookedUp(a_formID);
        const auto it = w.Forms().byFormID.find(a_formID);
        return it != w.Forms().byFormID.end() ? it->second : nullptr;
    }

    std::uint8_t GameOps::FormType(const GameForm* a_form)
    {
        W().Calls().Count(Op::formType);
        return a_form->info->formType;
    }

    const char* GameOps::EditorID(const GameForm* a_form)
    {
        W().Calls().Count(Op::editorID);
        return a_form->info->noEditorID ? nullptr : a_form->info->editorID.c_str();
    }

    const char* GameOps::ComponentName(const GameFullName* a_component)
    {
        W().Calls().Count(Op::fullName);
        return a_component->name;
    }

    const char* GameOps::NativeFullName(const GameForm* a_form)
    {
        W().Calls().Count(Op::nativeFullName);
        if (a_form == nullptr) {
            return nullptr;
        }
        const auto* info = ExpectForm(a_form, "native full name", 1);
        return info != nullptr && info->nativeName ? info->nativeName->c_str() : nullptr;
    }

    void* GameOps::RuntimeCast(
        void* a_object, std::int32_t a_delta, void* a_source, void* a_target, std::int32_t a_isReference)
    {
        auto& w = W();
        w.Calls().Count(Op::runtimeCast);
        if (a_delta != 0 || a_isReference != 0) {
            w.Fault(
                fmt::format("run-time cast: offset {} and reference flag {} should both be 0", a_delta, a_isReference));
        }
        if (a_source != &game::formClassType || a_target != &game::fullNameType) {
            w.Fault(fmt::format("run-time cast: from {} to {} is not form class to full-name component",
                Address(a_source), Address(a_target)));
            return nullptr;
        }
        if (a_object == nullptr) {
            return nullptr;
        }
        const auto* info = ExpectForm(a_object, "run-time cast", 1);
        if (info == nullptr || info->reference || !info->fullName) {
            return nullptr;
        }
        return &static_cast<GameBaseForm*>(a_object)->fullName;
    }
}
