// The static game objects found through the game's own operations and the plugin's log.

#include "GameStaticForms.h"
#include "StaticForms.h"

#include "RE/Ops.h"
#include "Settings.h"

bool LoadStaticVariables()
{
    return LoadStaticVariables(StaticFormsIO{
        [](std::uint32_t a_formID) { return RE::Ops::GameLookupFormByID(a_formID); },
        [] { return *RE::Ops::GamePlayerCharacter.get(); },
        &RE::Ops::CurrentUI,
        PluginLog{ LoggingOn() },
    });
}
