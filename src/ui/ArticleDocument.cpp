/*
 * Makes the loader the document's only source of resources and keeps each valid answer with
 * addResource. TArticlePictures sizes and draws pictures from those resources only: it asks the
 * document for the image, and an image not yet kept reaches the loader through loadResource. A
 * resource that is not a QImage gets a null image, which lays out at zero natural size and draws
 * nothing.
 */
#include "ui/ArticleDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <utility>

namespace quillon {

namespace {

QImage PictureOf(QTextDocument* Document, const QTextImageFormat& Format) {
  // QTextDocument::resource looks in the kept resources first and calls loadResource for a name it
  // lacks.
  const QVariant Value = Document->resource(QTextDocument::ImageResource, QUrl(Format.name()));
  return Value.userType() == QMetaType::QImage ? Value.value<QImage>() : QImage();
}

}  // namespace

TArticleDocument::TArticleDocument(QObject* Parent, TLoader Loader)
    : QTextDocument(Parent), FLoader(std::move(Loader)) {
  // The handler gets the document as its QObject parent, so the document owns it.
  documentLayout()->registerHandler(QTextFormat::ImageObject, new TArticlePictures(this));
}

QVariant TArticleDocument::loadResource(int Type, const QUrl& Name) {
  // Without a loader every resource is an invalid QVariant, which is returned and not kept.
  QVariant Value = FLoader ? FLoader(Type, Name) : QVariant();
  // Kept, so that layout and painting do not ask the loader (the publication) again.
  if (Value.isValid()) addResource(Type, Name, Value);
  return Value;
}

QSizeF TArticlePictures::intrinsicSize(QTextDocument* Document, int /*Position*/,
                                       const QTextFormat& Format) {
  const QTextImageFormat Picture = Format.toImageFormat();
  const QSizeF Natural = PictureOf(Document, Picture).deviceIndependentSize();
  const bool HasWidth = Picture.hasProperty(QTextFormat::ImageWidth);
  const bool HasHeight = Picture.hasProperty(QTextFormat::ImageHeight);
  QSizeF Size = Natural;
  if (HasWidth) Size.setWidth(Picture.width());
  if (HasHeight) Size.setHeight(Picture.height());
  // A width alone keeps the proportions. For example, width 200 on a 400x300 picture gives height
  // 200 * 300 / 400 = 150. A null picture has natural width 0, so its height stays 0.
  if (HasWidth && !HasHeight && Natural.width() > 0)
    Size.setHeight(Picture.width() * Natural.height() / Natural.width());
  if (HasHeight && !HasWidth && Natural.height() > 0)
    Size.setWidth(Picture.height() * Natural.width() / Natural.height());
  return Size;
}

void TArticlePictures::drawObject(QPainter* Painter, const QRectF& Rect, QTextDocument* Document,
                                  int /*Position*/, const QTextFormat& Format) {
  const QImage Picture = PictureOf(Document, Format.toImageFormat());
  // Rect comes from intrinsicSize, so the image is scaled into the size worked out there.
  if (!Picture.isNull()) Painter->drawImage(Rect, Picture);
}

}  // namespace quillon
