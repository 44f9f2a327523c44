/*
 * Adapts the engine's lookup service to the plug-in lookup interface and reduces each result set
 * to a single number.
 */
#include "plugins/PluginHost.h"

#include "engine/LookupService.h"

namespace quillon {

std::int32_t TServicePluginLookups::Lookup(const TLookupRequest& Request) {
  const auto Results = FService.Lookup(Request);
  // An empty result becomes 0 (nothing found), and this path never answers -1.
  return Results ? Results->LookupId() : 0;
}

std::int32_t TServicePluginLookups::CountDictionaries(const TLookupRequest& Request) {
  const auto Results = FService.Lookup(Request);
  // Each count runs a full lookup through the service.
  return Results ? Results->Known() : 0;
}

std::vector<std::uint8_t> TServicePluginLookups::ChooseLanguages(const WideString& Sample,
                                                                 const AnsiString& Url,
                                                                 const AnsiString& Codes) {
  return FService.ChooseLanguages(Sample, Url, Codes);
}

}  // namespace quillon
