/*
 * Builds the History submenu's actions and keeps them in step with the lookup service's history.
 * The constructor creates Back and Forward with shortcuts, plus NumberedItems hidden items that
 * each carry a history index in their data. Refresh runs whenever the menu opens and sets
 * captions, visibility and enabled states. Each Go method checks where it can go, moves the
 * history, then Replay repeats the current entry through the service.
 */
#include "ui/HistoryMenu.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include "engine/LookupService.h"
#include "references/History.h"
#include "ui/GuardedCall.h"

namespace quillon {

// The menu is the QObject parent, so this object is deleted together with the menu.
THistoryMenu::THistoryMenu(QMenu& Menu, QWidget& Window) : QObject(&Menu), FMenu(Menu) {
  FBack = Menu.addAction(QStringLiteral("&Back"), this, [this] { GoBack(); });
  FBack->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
  FForward = Menu.addAction(QStringLiteral("&Forward"), this, [this] { GoForward(); });
  FForward->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
  for (int K = 1; K <= NumberedItems; ++K) {
    QAction* Item = Menu.addAction(QStringLiteral("&%1").arg(K));
    Item->setVisible(false);
    // The index is read from the data that Refresh stored, not from K, so each item follows
    // whichever entry the history lists for it at opening.
    connect(Item, &QAction::triggered, this, [this, Item] { GoTo(Item->data().toInt()); });
    FNumbered.at(static_cast<std::size_t>(K - 1)) = Item;
  }
  Window.addAction(FBack);
  Window.addAction(FForward);
  connect(&Menu, &QMenu::aboutToShow, this, [this] { Refresh(); });
  // Closed, the shortcuts stay live; the actions themselves check where they can go.
  connect(&Menu, &QMenu::aboutToHide, this, [this] {
    FBack->setEnabled(true);
    FForward->setEnabled(true);
  });
  // Stays disabled until SetLookups supplies a service.
  FMenu.menuAction()->setEnabled(false);
}

void THistoryMenu::SetLookups(TLookupService* Lookups) {
  FLookups = Lookups;
  FMenu.menuAction()->setEnabled(Lookups != nullptr);
}

void THistoryMenu::Refresh() {
  const TqlHistory* History = FLookups != nullptr ? &FLookups->History() : nullptr;
  FBack->setEnabled(History != nullptr && !History->IsAtStart());
  FForward->setEnabled(History != nullptr && !History->IsAtEnd());
  for (int K = 1; K <= NumberedItems; ++K) {
    QAction* Item = NumberedAction(K);
    // A negative entry means slot K has nothing to show, and the item stays hidden; with no
    // service attached, every numbered item is hidden.
    const std::int32_t Entry = History != nullptr ? History->MenuEntry(K) : -1;
    Item->setVisible(Entry >= 0);
    if (Entry < 0) continue;
    Item->setData(Entry);
    // An ampersand in the word would otherwise become a mnemonic.
    QString Word = QString::fromStdU16String(History->Items(Entry).Text());
    Word.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // For example, K 2 and the word "A&B" give "&2: A&&B", which shows as "2: A&B" with 2 as its
    // mnemonic.
    Item->setText(QStringLiteral("&%1: %2").arg(K).arg(Word));
  }
}

bool THistoryMenu::GoBack() {
  if (FLookups == nullptr || FLookups->History().IsAtStart()) return false;
  FLookups->History().Back();
  Replay();
  return true;
}

bool THistoryMenu::GoForward() {
  if (FLookups == nullptr || FLookups->History().IsAtEnd()) return false;
  FLookups->History().Forward();
  Replay();
  return true;
}

bool THistoryMenu::GoTo(std::int32_t Index) {
  // Index is checked against Count at call time, because the data stored at the last Refresh may
  // no longer match the history.
  if (FLookups == nullptr || Index < 0 || Index >= FLookups->History().Count()) return false;
  FLookups->History().GoTo(Index);
  Replay();
  return true;
}

void THistoryMenu::Replay() {
  // Every caller has already checked FLookups, so it is not null here.
  Guarded([this] { FLookups->ReplayHistory(); });
}

}  // namespace quillon
