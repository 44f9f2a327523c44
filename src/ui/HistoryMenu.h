#pragma once
// THistoryMenu: the viewer's History submenu over the lookup history of the lookup
// service: Back (Alt+Left), Forward (Alt+Right) and the numbered items 1 to 5, item 1
// being the entry Back would show. Choosing one moves the history's current position
// and repeats that entry's lookup through the lookup service, which adds no new entry.
//
// Back and Forward are also added to the window given at construction, so their
// shortcuts work while the menu is closed; at the start (or end) they do nothing.
//
// Interface thread only. The menu is filled here and owned by its parent; the lookup
// service is not owned and must outlive its attachment.

#include <QObject>
#include <array>
#include <cstdint>

class QAction;
class QMenu;
class QWidget;

namespace quillon {

class TLookupService;

class THistoryMenu final : public QObject {
 public:
  static constexpr int NumberedItems = 5;

  // Fills Menu (empty) and adds the shortcuts to Window.
  THistoryMenu(QMenu& Menu, QWidget& Window);

  // nullptr disables the submenu.
  void SetLookups(TLookupService* Lookups);

  // The menu's actions. Each moves the history, then repeats its current entry; false
  // when there was nowhere to go (nothing is looked up then).
  bool GoBack();
  bool GoForward();
  // Makes entry Index current (ignored when out of range) and repeats it.
  bool GoTo(std::int32_t Index);
  // Sets captions, visibility and enabled states from the history (done on opening).
  void Refresh();

  QAction* BackAction() const { return FBack; }
  QAction* ForwardAction() const { return FForward; }
  QAction* NumberedAction(int K) const { return FNumbered.at(static_cast<std::size_t>(K - 1)); }

 private:
  void Replay();

  QMenu& FMenu;
  TLookupService* FLookups = nullptr;
  QAction* FBack;
  QAction* FForward;
  std::array<QAction*, NumberedItems> FNumbered{};
};

}  // namespace quillon
