#pragma once
// Our own article templates for publications imported from dictd
// (resources/templates/dictd/), built into the program so that every import carries
// them: "LongArt.tpl" for the full form, "ShortArt.tpl" for the preview. The source
// that defines DictdTemplate is generated from those files at build time
// (EmbedTemplates.cmake).

#include <string_view>

#include "platform/Text.h"

namespace quillon {

// The template file Name ("LongArt.tpl", "ShortArt.tpl") as it stands (code-page
// text); empty for a name that is not one of ours.
AnsiString DictdTemplate(std::string_view Name);

}  // namespace quillon
