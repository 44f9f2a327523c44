#include <gtest/gtest.h>

#include <QTextDocument>
#include <string>
#include <vector>

#include "ui/UiFixture.h"
#include "ui/qlHTMLViewer.h"

namespace quillon {
namespace {

class HTMLViewerTest : public ::testing::Test {
 protected:
  HTMLViewerTest() {
    View.SetBase("mk:@Quillon::REF/ARTID/7");
    View.OpenExternal = [this](const std::string& Url) {
      Opened.push_back(Url);
      return true;
    };
    View.OnWord = [this](const std::string& RefId, const std::string& Word) {
      Words.push_back(RefId + "|" + Word);
    };
    View.Resolve = [this](const std::string& Url) -> std::optional<TResolvedResource> {
      Resolved.push_back(Url);
      if (Url.find("/ARTID/") != std::string::npos)
        return TResolvedResource{"<p>page of " + Url + "</p>", "text/html; charset=utf-8"};
      return std::nullopt;
    };
  }

  QApplication& App = test::Application();  // before any widget
  TqlHTMLViewer View;
  std::vector<std::string> Opened;
  std::vector<std::string> Words;
  std::vector<std::string> Resolved;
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
    EXPECT_EQ(View.LinkClicked(C.Url, C.Target), C.Action);
  }
  EXPECT_EQ(Words, (std::vector<std::string>{"REF|ice cream", "OLD|home"}));
  EXPECT_EQ(Opened,
            (std::vector<std::string>{"https://example.org/a b", "mailto:editor@example.org"}));
  EXPECT_EQ(Resolved, (std::vector<std::string>{"mk:@Quillon::OTHER/ARTID/3"}));
}

TEST_F(HTMLViewerTest, AnInternalPageLoadsIntoTheViewAndBecomesItsBase) {
  EXPECT_EQ(View.LinkClicked("../../REF2/ARTID/5"), TLinkAction::Internal);
  EXPECT_NE(View.toPlainText().toStdString().find("page of mk:@Quillon::REF2/ARTID/5"),
            std::string::npos);
  EXPECT_EQ(View.Base(), "mk:@Quillon::REF2/ARTID/");
}

TEST_F(HTMLViewerTest, PicturesComeThroughTheResolverOnly) {
  View.LoadHtml(
      u"<p>a<img src=\"../FILE/pic.gif\">b<img src=\"file:///etc/x.png\">"
      u"<img src=\"http://example.org/x.png\"></p>");
  View.resize(200, 100);
  View.DocumentHeight();  // pictures are asked for when the page is laid out
  // Only the internal picture is asked for; the missing one shows as background.
  EXPECT_EQ(Resolved, (std::vector<std::string>{"mk:@Quillon::REF/FILE/pic.gif"}));
  const QVariant Pic = View.document()->resource(QTextDocument::ImageResource,
                                                 QUrl(QStringLiteral("../FILE/pic.gif")));
  ASSERT_TRUE(Pic.canConvert<QImage>());
  EXPECT_EQ(Pic.value<QImage>().size(), QSize(1, 1));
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
