#include <gtest/gtest.h>

#include <QTextDocument>
#include <QTimer>
#include <string>
#include <vector>

#include "ui/UiFixture.h"
#include "ui/frmKolofon.h"
#include "ui/qlHTMLViewer.h"

namespace quillon {
namespace {

class HTMLViewerTest : public ::testing::Test {
 protected:
  HTMLViewerTest() {
    FView.SetBase("mk:@Quillon::REF/ARTID/7");
    FView.OpenExternal = [this](const std::string& Url) {
      FOpened.push_back(Url);
      return true;
    };
    FView.OnWord = [this](const std::string& RefId, const std::string& Word) {
      FWords.push_back(RefId + "|" + Word);
    };
    FView.Resolve = [this](const std::string& Url) -> std::optional<TResolvedResource> {
      FResolved.push_back(Url);
      if (Url.find("/ARTID/") != std::string::npos)
        return TResolvedResource{"<p>page of " + Url + "</p>", "text/html; charset=utf-8"};
      if (Url.find("/KOLOFON/") != std::string::npos)
        return TResolvedResource{"<p>colophon of " + Url + "</p>", "text/html"};
      return std::nullopt;
    };
  }

  QApplication& FApp = test::Application();  // before any widget
  TqlHTMLViewer FView;
  std::vector<std::string> FOpened;
  std::vector<std::string> FWords;
  std::vector<std::string> FResolved;
};

TEST_F(HTMLViewerTest, LinksFollowTheProgramsRules) {
  struct TCase {
    const char* Url;
    const char* Target;
    TLinkAction Action;
  };
  const TCase Cases[] = {
      {"../WORD/house", "Quillon", TLinkAction::Ignored},  // the product's own frame
      {"../WORD/house", "QUILLON", TLinkAction::Ignored},
      {"../WORD/ice%20cream", "", TLinkAction::Word},  // relative to the internal base
      {"mk:@QUILLONBHO.QuillonMon::OLD/WORD/home", "", TLinkAction::Word},  // legacy prefix
      {"/OTHER/ARTID/3", "", TLinkAction::Internal},
      {"https://example.org/a b\r\n", "", TLinkAction::External},
      {"mailto:editor@example.org", "", TLinkAction::External},
      // Nothing on this machine is opened or run from an article.
      {"file:///etc/passwd", "", TLinkAction::Refused},
      {"/usr/bin/xterm", "", TLinkAction::Refused},  // rooted: internal, and no command
      {"file:///usr/bin/xterm", "", TLinkAction::Refused},
      {"javascript:play('x.wav')", "", TLinkAction::Refused},
      {"ftp://example.org/x", "", TLinkAction::Refused},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Url);
    EXPECT_EQ(FView.LinkClicked(C.Url, C.Target), C.Action);
  }
  EXPECT_EQ(FWords, (std::vector<std::string>{"REF|ice cream", "OLD|home"}));
  EXPECT_EQ(FOpened,
            (std::vector<std::string>{"https://example.org/a b", "mailto:editor@example.org"}));
  EXPECT_EQ(FResolved, (std::vector<std::string>{"mk:@Quillon::OTHER/ARTID/3"}));
}

TEST_F(HTMLViewerTest, AnInternalPageLoadsIntoTheViewAndBecomesItsBase) {
  EXPECT_EQ(FView.LinkClicked("../../REF2/ARTID/5"), TLinkAction::Internal);
  EXPECT_NE(FView.toPlainText().toStdString().find("page of mk:@Quillon::REF2/ARTID/5"),
            std::string::npos);
  EXPECT_EQ(FView.Base(), "mk:@Quillon::REF2/ARTID/");
}

TEST_F(HTMLViewerTest, PicturesComeThroughTheResolverOnly) {
  FView.LoadHtml(
      u"<p>a<img src=\"../FILE/pic.gif\">b<img src=\"file:///etc/x.png\">"
      u"<img src=\"http://example.org/x.png\"></p>");
  FView.resize(200, 100);
  FView.DocumentHeight();  // pictures are asked for when the page is laid out
  // Only the internal picture is asked for; the missing one shows as background.
  EXPECT_EQ(FResolved, (std::vector<std::string>{"mk:@Quillon::REF/FILE/pic.gif"}));
  const QVariant Pic = FView.document()->resource(QTextDocument::ImageResource,
                                                  QUrl(QStringLiteral("../FILE/pic.gif")));
  ASSERT_TRUE(Pic.canConvert<QImage>());
  EXPECT_EQ(Pic.value<QImage>().size(), QSize(1, 1));
}

// A colophon link replaced the article with the colophon instead of opening the
// colophon window.
TEST_F(HTMLViewerTest, AColophonLinkOpensTheColophonWindowAndTheArticleStays) {
  FView.LoadHtml(u"<p>the article</p>");
  EXPECT_EQ(FView.LinkClicked("../../REF/KOLOFON/"), TLinkAction::Colophon);
  EXPECT_EQ(FView.toPlainText(), "the article");
  // The window opens from the event loop, modal; the test reads and closes it.
  std::string Shown;
  QTimer Closer;
  QObject::connect(&Closer, &QTimer::timeout, [&] {
    for (QWidget* Window : QApplication::topLevelWidgets()) {
      auto* Colophon = dynamic_cast<TfrmKolofon*>(Window);
      if (Colophon == nullptr || !Colophon->isVisible()) continue;
      Shown = Colophon->View()->toPlainText().toStdString();
      Colophon->reject();
    }
  });
  Closer.start(20);
  for (int Round = 0; Round < 300 && Shown.empty(); ++Round)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(Shown, "colophon of mk:@Quillon::REF/KOLOFON/");
  EXPECT_EQ(FView.toPlainText(), "the article");
}

// The debug switch never reached the view: a picture that cannot be loaded showed as
// background whatever the program was started with.
TEST(HTMLViewerDebugTest, ViewsOfAProgramStartedWithTheDebugSwitchShowMissingPictures) {
  test::Application();
  TqlHTMLViewer::SetProgramDebugLevel(3);
  TqlHTMLViewer Debugging;
  TqlHTMLViewer::SetProgramDebugLevel(0);
  TqlHTMLViewer Plain;
  for (TqlHTMLViewer* View : {&Debugging, &Plain}) {
    View->SetBase("mk:@Quillon::REF/ARTID/7");
    View->LoadHtml(u"<p>a<img src=\"../FILE/missing.gif\">b</p>");
    View->resize(200, 100);
    View->DocumentHeight();
  }
  const QUrl Missing(QStringLiteral("../FILE/missing.gif"));
  EXPECT_FALSE(Debugging.document()->resource(QTextDocument::ImageResource, Missing).isValid());
  EXPECT_TRUE(Plain.document()->resource(QTextDocument::ImageResource, Missing).isValid());
}

TEST(PrepareArticleHtmlTest, FiltersTagsConvertsEntitiesAndDropsProductFrameLinks) {
  EXPECT_EQ(PrepareArticleHtml(u"<p>a <custom-el>b</custom-el> <!-- c -->d</p>"), u"<p>a b d</p>");
  // Entities the view knows stay; the others become their characters; text outside the
  // code page survives.
  EXPECT_EQ(PrepareArticleHtml(u"caf&eacute; &euro;5 &Scaron; &unknownname; \u4e2d"),
            u"caf&eacute; \u20ac5 \u0160 &unknownname; \u4e2d");
  EXPECT_EQ(PrepareArticleHtml(u"<a href=\"../WORD/x\" target=\"Quillon\">x</a>"),
            u"<a  target=\"Quillon\">x</a>");
  EXPECT_EQ(PrepareArticleHtml(u"<a target='quillon' href='../WORD/x'>x</a>"),
            u"<a target='quillon' >x</a>");
  EXPECT_EQ(PrepareArticleHtml(u"<a href=\"../WORD/x\" target=\"_blank\">x</a>"),
            u"<a href=\"../WORD/x\" target=\"_blank\">x</a>");
}

}  // namespace
}  // namespace quillon
