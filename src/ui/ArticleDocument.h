#pragma once
// TArticleDocument: the document of an article view (TqlHTMLViewer). Every resource a
// page names (a picture, a style sheet, an @import) is the loader's answer and nothing
// else: QTextDocument answers what its owner leaves unanswered by reading a file of
// that name (also relative to the working folder), QTextBrowser's loader reads files
// along its search paths, and Qt's picture handler loads a picture the resources lack
// from a file and looks for "name@2x" files beside it. None of that runs here, so no
// page makes the view open, read or even look for a file.
//
// Interface thread only.

#include <QTextDocument>
#include <QTextObjectInterface>
#include <functional>

namespace quillon {

class TArticleDocument final : public QTextDocument {
 public:
  // Loader answers a resource's type and address as QTextDocument::loadResource does;
  // what it answers (an invalid QVariant: nothing) is kept until clear(), which the
  // view calls before every page.
  using TLoader = std::function<QVariant(int Type, const QUrl& Name)>;

  // Makes TArticlePictures the layout's handler of pictures.
  TArticleDocument(QObject* Parent, TLoader Loader);

 protected:
  QVariant loadResource(int Type, const QUrl& Name) override;

 private:
  TLoader FLoader;
};

// Lays out and draws a picture from the document's resources alone (a QImage; anything
// else draws nothing); width and height attributes as Qt's handler reads them, one of
// them keeping the picture's proportions.
class TArticlePictures final : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

 public:
  using QObject::QObject;

  QSizeF intrinsicSize(QTextDocument* Document, int Position, const QTextFormat& Format) override;
  void drawObject(QPainter* Painter, const QRectF& Rect, QTextDocument* Document, int Position,
                  const QTextFormat& Format) override;
};

}  // namespace quillon
