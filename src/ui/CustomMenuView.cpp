/*
 * Builds a Qt submenu from a loaded TCustomMenu and opens an item's action. Each item's click
 * calls Open with its action text; by default this is OpenCustomMenuAction, which tells files from
 * addresses.
 */
#include "ui/CustomMenuView.h"

#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QProcess>
#include <QUrl>
#include <filesystem>

namespace quillon {

QAction* AddCustomMenu(QMenu& Into, QAction* Before, const TCustomMenu& Menu,
                       std::function<bool(const std::string&)> Open) {
  if (!Menu.Defined()) return nullptr;
  if (!Open) Open = OpenCustomMenuAction;
  auto* Submenu = new QMenu(QString::fromStdString(Menu.Caption()), &Into);
  for (std::int32_t I = 0; I < Menu.Count(); ++I) {
    const TCustomMenuItem& Item = *Menu.Items(I);
    // Each item keeps its own copy of the action and of Open, so a click needs no TCustomMenu;
    // &Into ties the connection to the outer menu.
    Submenu->addAction(QString::fromStdString(Item.Caption), &Into, [Open, Action = Item.Action] {
      // An empty action does nothing; a failed open beeps.
      if (!Action.empty() && !Open(Action)) QApplication::beep();
    });
  }
  // Both go in before Before, so the order is separator, submenu, then Before.
  Into.insertSeparator(Before);
  Into.insertMenu(Before, Submenu);
  return Submenu->menuAction();
}

bool OpenCustomMenuAction(const std::string& Action) {
  const QString Text = QString::fromStdString(Action).trimmed();
  std::error_code Error;
  const std::filesystem::path Path(Text.toStdString());
  // The error_code keeps a failing check from throwing: it counts as no file, and relative paths
  // fall through to the address check.
  if (Path.is_absolute() && std::filesystem::is_regular_file(Path, Error)) {
    if (::access(Path.c_str(), X_OK) == 0) return QProcess::startDetached(Text, {});
    return QDesktopServices::openUrl(QUrl::fromLocalFile(Text));
  }
  const QUrl Url(Text, QUrl::StrictMode);
  // A one-letter scheme, as in "c:file", is refused.
  if (Url.isValid() && Url.scheme().size() > 1) return QDesktopServices::openUrl(Url);
  return false;
}

}  // namespace quillon
