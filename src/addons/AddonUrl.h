#pragma once
// The web addresses add-ons open. The word is always percent-encoded whole (its UTF-8
// bytes), so that "&", "#", "?", "/" or a blank in it never change the request.

#include <string>
#include <string_view>

#include "addons/AddonList.h"

namespace quillon {

// Every byte of Text except the unreserved ones (A-Z a-z 0-9 - . _ ~) as %XX.
std::string PercentEncode(std::string_view Text);

// The address for Item and the UTF-8 word Text: translation page (kind 0),
// encyclopaedia (1) or address template (2, 3). Empty when Text is empty, the kind is
// none of these, or a template's Url is empty. Template placeholders "%name%" of the
// Config pairs match without regard to case; "%SEARCH%" becomes the encoded word.
std::string BuildUrl(const TAddonItem& Item, std::string_view Text);

}  // namespace quillon
