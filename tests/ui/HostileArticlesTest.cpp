// Hostile articles through the viewer, met as a user meets them: a word typed into the
// search field and Enter, the articles shown and laid out, every link in them clicked.
// Each is shown with its text kept; nothing outside the publications is opened and no
// script address leaves the program. quillon-lookup meets the same articles in
// tests/tools/HostileArticlesTest.cpp.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ui/UiFixture.h"
#include "ui/frmViewer.h"
#include "ui/qlHTMLViewer.h"

namespace quillon {
namespace {

// Builds Count copies of Text back to back. The reserve sizes the string once, so the 100,000-fold
// repeats below do not reallocate as they grow. For example, Repeat(u"<b>", 2) gives u"<b><b>".
std::u16string Repeat(const std::u16string& Text, std::size_t Count) {
  std::u16string Out;
  Out.reserve(Text.size() * Count);
  for (std::size_t I = 0; I < Count; ++I) Out += Text;
  return Out;
}

// One hostile case. Name labels failures through SCOPED_TRACE, Headword is typed into the search
// field, Html is the article body written to the publication, and every entry of Text must appear
// in the joined plain text of the article views.
struct THostileArticle {
  const char* Name;
  std::u16string Headword;
  std::u16string Html;
  std::vector<QString> Text;  // shown in the article views
};

class HostileArticlesTest : public ::testing::Test {
 protected:
  // Members are built before this body runs, so FOutside and its fifo already exist when Dir is
  // read. The articles point at that folder by absolute path, at its fifo, and at /dev/zero. All
  // of them are then written as one publication, hostile.qld, in the fixture's data folder.
  HostileArticlesTest() {
    const std::u16string Dir = Utf8ToWide(FOutside.Path().string());
    test::WriteFileBytes(FOutside / "secret.css", "p { color: #ff0000 }\n");
    FArticles = {
        {"local @import",
         u"importing",
         u"<style>@import url(\"/dev/zero\"); @import url(\"" + Dir + u"/fifo\"); @import \"" +
             Dir + u"/secret.css\";</style><link rel=\"stylesheet\" href=\"" + Dir +
             u"/fifo\"><img src=\"" + Dir + u"/fifo\"><img src=\"file://" + Dir +
             u"/secret.css\"><p>import word</p>",
         {"import word"}},
        {"SVG and MathML javascript:",
         u"scripted",
         u"<svg><a xlink:href=\"javascript:alert(1)\"><text>svg word</text></a>"
         u"<a href=\"#\"><set attributeName=\"href\" to=\"javascript:alert(2)\"/>set word</a>"
         u"</svg><math xlink:href=\"javascript:alert(3)\"><mi>math word</mi></math>",
         {"svg word", "set word", "math word"}},
        {"100,000-deep nesting",
         u"deep",
         Repeat(u"<div><b>", 100000) + u"deep word" + Repeat(u"</b></div>", 100000) +
             Repeat(u"<table><tr><td>", 1000) + u"table word" +
             Repeat(u"</td></tr></table>", 1000) + u"<p>after word</p>",
         {"deep word", "table word", "after word"}},
        {"<embed> between words", u"embedded", u"<p>A<embed src=\"x.swf\">B<i>C</i></p>", {"ABC"}},
        // 20,000 hits for one word: ViewerCollection2Test, over the lazily made rows.
    };
    std::vector<test::TFixtureArticle> Articles;
    // Each article is stored under its one headword alone.
    for (const auto& Article : FArticles) Articles.push_back({{Article.Headword}, Article.Html});
    test::WriteArticles(FFixture.Data / "hostile.qld", "HOSTILE", "Hostile", Articles);
  }

  // Feeds the field one key press per character, with key code 0 and the character as its text,
  // then Return. The field therefore gets input as a keyboard would give it, not through setText.
  void Type(QWidget& Target, const QString& Text) {
    for (const QChar C : Text) {
      QKeyEvent Press(QEvent::KeyPress, 0, Qt::NoModifier, QString(C));
      QApplication::sendEvent(&Target, &Press);
    }
    QKeyEvent Enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&Target, &Enter);
  }

  test::TViewerFixture FFixture;
  // What no article may reach: a folder apart from the publications.
  test::TTempDir FOutside;
  // The fifo's open count is read at the end of the test and must stay zero.
  const test::TFifo FFifo{FOutside / "fifo", std::chrono::milliseconds(0)};
  std::vector<THostileArticle> FArticles;
};

TEST_F(HostileArticlesTest, EachIsShownWithItsTextKeptAndNothingLocalOpened) {
  // The watch is non-blocking, so the final read returns at once when no event was queued instead
  // of waiting forever.
  const int Watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(inotify_add_watch(Watch, FOutside.Path().c_str(), IN_OPEN | IN_ACCESS), 0);
  TfrmViewer Viewer(FFixture.Settings.get(), nullptr, &FFixture.Errors);
  FFixture.Load();
  Viewer.AttachLookups(FFixture.Lookups.get());
  Viewer.show();
  for (const auto& Article : FArticles) {
    SCOPED_TRACE(Article.Name);
    // Without clearing, each typed headword would be appended to the previous one.
    Viewer.EditSearch()->clear();
    Type(*Viewer.EditSearch(), QString::fromStdU16String(Article.Headword));
    QString Shown;
    std::vector<std::string> Opened;
    // Any of the viewer's HTML views may hold the article, so each one is handled. OpenExternal is
    // replaced so that addresses are only recorded and nothing is launched; returning true reports
    // them as opened.
    for (TqlHTMLViewer* View : Viewer.findChildren<TqlHTMLViewer*>()) {
      View->OpenExternal = [&](const std::string& Url) {
        Opened.push_back(Url);
        return true;
      };
      // The DocumentHeight call and the paint onto a 400x300 image take each hostile body through
      // layout and drawing, not just parsing.
      View->DocumentHeight();
      QImage Canvas(400, 300, QImage::Format_ARGB32);
      QPainter Painter(&Canvas);
      View->document()->drawContents(&Painter);
      Painter.end();
      // The views' texts are joined with newlines, so an expected text is found in whichever view
      // shows it. A text split across two views would not match.
      Shown += View->toPlainText() + "\n";
      // Every link of the article clicked.
      for (QTextBlock Block = View->document()->begin(); Block.isValid(); Block = Block.next()) {
        // Each fragment with an anchor format and a non-empty href is passed to LinkClicked as a
        // click would pass it; anchors without an href are skipped.
        for (auto Part = Block.begin(); !Part.atEnd(); ++Part) {
          const QTextCharFormat Format = Part.fragment().charFormat();
          if (Format.isAnchor() && !Format.anchorHref().isEmpty())
            View->LinkClicked(Format.anchorHref().toStdString());
        }
      }
    }
    // For the <embed> case the expected text is "ABC", so the embed must leave A, B and C adjacent
    // with nothing between them.
    for (const QString& Text : Article.Text)
      EXPECT_TRUE(Shown.contains(Text)) << Text.toStdString() << " not in " << Shown.toStdString();
    // Any address handed to OpenExternal fails here if it holds "javascript". The search is
    // case-sensitive.
    for (const auto& Url : Opened) EXPECT_EQ(Url.find("javascript"), std::string::npos) << Url;
  }
  // Checked once, after all articles, so an open by any of them fails the test.
  EXPECT_EQ(FFifo.Opens(), 0);
  char Events[4096];
  // With nothing queued, the non-blocking read returns -1, so a value of zero or less means no
  // open or access happened in the outside folder.
  EXPECT_LE(read(Watch, Events, sizeof Events), 0) << "a file outside the publications was opened";
  close(Watch);
}

}  // namespace
}  // namespace quillon
