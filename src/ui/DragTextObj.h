#pragma once
// TDragTextObj: the one drag source of the program, for text selected in an article view
// and dragged out of it (onto the search field, or to another program). One instance
// exists for the whole program (Instance).
//
// The drag does not run inside the view's mouse handler: Start posts it, and it runs
// from the event loop with this object as its source. A drop may start a lookup that
// replaces the result panels, and with them the view the text came from; no frame of
// that view is then left on the stack to return into.
//
// Interface thread only.

#include <QObject>
#include <QString>

namespace quillon {

class TDragTextObj final : public QObject {
 public:
  static TDragTextObj& Instance();

  // Drags Text (copy) once the current event is done; the text stays in Text().
  void Start(const QString& Text);
  const QString& Text() const { return FText; }

 private:
  TDragTextObj() = default;
  void Run();

  QString FText;
  bool FPosted = false;
};

}  // namespace quillon
