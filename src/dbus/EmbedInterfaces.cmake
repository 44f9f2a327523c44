# Writes OUTPUT, a header holding the <interface> elements of the files INPUTS as one
# string, AutomationInterfacesXml.
set(Text "")
foreach(Input IN LISTS INPUTS)
  file(READ ${Input} Xml)
  string(REGEX MATCH "<interface.*</interface>" Interface "${Xml}")
  string(APPEND Text "  ${Interface}\n")
endforeach()
file(WRITE ${OUTPUT}.new "#pragma once\n// Made from resources/dbus/*.xml when they change.\nnamespace quillon {\ninline constexpr const char AutomationInterfacesXml[] = R\"xml(${Text})xml\";\n}  // namespace quillon\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
