/*
 * Builds the web address an add-on's button opens for a word. BuildUrl picks the form by the low
 * byte of the item's Kind and percent-encodes the word with PercentEncode. For the two template
 * kinds it fills the item's Url, first replacing each Config "%name%" placeholder and then
 * "%SEARCH%", both through ReplaceAllNoCase.
 */
#include "addons/AddonUrl.h"

#include <cctype>

#include "platform/Text.h"

namespace quillon {

namespace {

// The hosts of the services the built-in kinds open.
constexpr std::string_view TranslationPage = "https://translate.google.com/";
constexpr std::string_view EncyclopaediaDomain = "wikipedia.org";

// Replaces every Placeholder in Text, letters compared without regard to case.
void ReplaceAllNoCase(std::string& Text, std::string_view Placeholder, std::string_view Value) {
  // At moves past each inserted Value, so a Value that contains the placeholder is not replaced
  // again. The text is lowered anew on each pass because every replacement changes it.
  const std::string Lower = AsciiLower(Placeholder);
  std::size_t At = 0;
  while (At + Placeholder.size() <= Text.size()) {
    const std::size_t Found = AsciiLower(Text).find(Lower, At);
    if (Found == std::string::npos) return;
    Text.replace(Found, Placeholder.size(), Value);
    At = Found + Value.size();
  }
}

// Config pairs are taken by position, not by name; a missing one gives Default.
std::string ConfigValue(const TAddonItem& Item, std::size_t Index, std::string_view Default) {
  return Index < Item.Config.size() ? Item.Config[Index].Value : std::string(Default);
}

}  // namespace

std::string PercentEncode(std::string_view Text) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string Out;
  Out.reserve(Text.size() * 3);
  for (const char C : Text) {
    const auto Byte = static_cast<unsigned char>(C);
    if ((Byte >= 'A' && Byte <= 'Z') || (Byte >= 'a' && Byte <= 'z') ||
        (Byte >= '0' && Byte <= '9') || Byte == '-' || Byte == '.' || Byte == '_' || Byte == '~') {
      Out += C;
    } else {
      Out += '%';
      Out += Hex[Byte >> 4];
      Out += Hex[Byte & 0x0F];
    }
  }
  return Out;
}

std::string BuildUrl(const TAddonItem& Item, std::string_view Text) {
  if (Text.empty()) return {};
  const std::string Word = PercentEncode(Text);
  switch (static_cast<TAddonKind>(Item.KindByte())) {
    case TAddonKind::WebTranslation:
      return std::string(TranslationPage) + "#" + PercentEncode(ConfigValue(Item, 0, "en")) +
             "%7C" + PercentEncode(ConfigValue(Item, 1, "en")) + "|" + Word;
    case TAddonKind::Encyclopaedia: {
      // The language code becomes a host name part: only letters, digits and '-' pass.
      std::string Language;
      for (const char C : ConfigValue(Item, 0, "")) {
        if (std::isalnum(static_cast<unsigned char>(C)) != 0 || C == '-') Language += C;
      }
      return "https://" + (Language.empty() ? std::string() : Language + ".") +
             std::string(EncyclopaediaDomain) + "/wiki/" + Word;
    }
    case TAddonKind::AddressTemplate:
    case TAddonKind::AddressTemplate2: {
      if (Item.Url.empty()) return {};
      std::string Url = Item.Url;
      for (const auto& Pair : Item.Config) {
        if (!Pair.Name.empty()) ReplaceAllNoCase(Url, "%" + Pair.Name + "%", Pair.Value);
      }
      // The word goes in last, so Config placeholders are never searched for inside it.
      ReplaceAllNoCase(Url, "%SEARCH%", Word);
      return Url;
    }
    // Speech (4) and any other kind have no address.
    default:
      return {};
  }
}

}  // namespace quillon
