// Translation rules: the input is a rule section, a line "--", then the text the rules
// translate. Every rule kind, the expression functions and regular expressions run on
// both paths; a rule must end and report what it cannot run, never crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "articles/RuleExpression.h"
#include "articles/TemplateManager.h"
#include "platform/Exceptions.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view Input(reinterpret_cast<const char*>(Data), Size);
  const std::size_t Split = Input.find("\n--\n");
  const std::string_view Rules = Input.substr(0, Split);
  const std::string_view Text =
      Split == std::string_view::npos ? std::string_view() : Input.substr(Split + 4);
  const std::string Template =
      "//VORA-TEMPLATE\r\n[TEMPLATESTART]\r\n<#* F>|<#*>\r\n[TRANSLATION]\r\nF=R\r\n"
      "*=ENDTRANS\r\n[ENDTRANS]\r\n[R]\r\n" +
      std::string(Rules);
  for (const std::int32_t Version : {0x10002, 0x20002}) {
    try {
      TTemplateManager Manager(Version);
      if (!Manager.Load({}, AnsiString(Template))) continue;
      Manager.SetData(std::vector<WideString>{AnsiToWide(AnsiString(Text)), u"", u""});
      WideString Html;
      Manager.Render(Html);
    } catch (const EQuillonException&) {
    }
  }
  // The expression language alone: the rules as a value over the text as capture.
  (void)EvaluateRuleValue(AnsiString(Rules), AnsiString(Text));
  (void)DecodeRuleText(Rules);
  return 0;
}
