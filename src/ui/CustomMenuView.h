#pragma once
// The custom menu in a Qt menu, and what choosing one of its items does. Only the
// user's own CustomMenu.ini names an action; nothing from a publication reaches here.
//
// An action that is an address with a scheme (https:, mailto:, file:) goes to the
// desktop's opener; an executable file is started as it stands, without a shell and
// without arguments; any other existing file is opened with its desktop application.
// Anything else is refused (false).
//
// Interface thread only.

#include <functional>
#include <string>

#include "ui/CustomMenu.h"

class QAction;
class QMenu;

namespace quillon {

// Inserts the submenu before Before (appends when nullptr) when Menu is defined, with a
// separator; returns the submenu's action, nullptr when nothing was added. Open is what
// an item does (OpenCustomMenuAction when empty).
QAction* AddCustomMenu(QMenu& Into, QAction* Before, const TCustomMenu& Menu,
                       std::function<bool(const std::string&)> Open = {});

bool OpenCustomMenuAction(const std::string& Action);

}  // namespace quillon
