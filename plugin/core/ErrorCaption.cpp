/*
 * Joins the display name with the major and minor version numbers only.
 */
#include "ErrorCaption.h"

#include "VersionRecord.h"

#include <fmt/format.h>

std::string ErrorCaption()
{
    return fmt::format("{} v{}.{}", kDisplayName, kPluginVersion.major(), kPluginVersion.minor());
}
