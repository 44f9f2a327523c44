#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "ui/HtmlLinks.h"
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

TEST_F(HTMLViewerTest, SoundLinksPlayOnlySoundsStoredInThePublication) {
  std::vector<std::string> Played;
  FView.PlaySound = [&Played](const std::string& Sound) { Played.push_back(Sound); };
  FView.Resolve = [this](const std::string& Url) -> std::optional<TResolvedResource> {
    FResolved.push_back(Url);
    if (Url.ends_with(".wav")) return TResolvedResource{"RIFF:" + Url, "audio/wav"};
    if (Url.ends_with(".gif")) return TResolvedResource{"GIF89a", "image/gif"};
    return std::nullopt;
  };
  FView.LoadHtml(
      u"<script>var a = new Audio(); a.src = \"\"; a.src = \"../FILE/snd\";</script>"
      u"<p>house</p>");
  EXPECT_EQ(FView.ScriptSource(), "../FILE/snd");
  struct TCase {
    const char* Url;
    TLinkAction Action;
  };
  const TCase Cases[] = {
      {"javascript:play('house.wav')", TLinkAction::Sound},
      {"JavaScript:play(\"home.wav\")", TLinkAction::Sound},        // no single quote
      {"../FILE/direct.wav", TLinkAction::Sound},                   // an internal sound address
      {"javascript:alert(document.cookie)", TLinkAction::Refused},  // nothing quoted
      {"javascript:play('')", TLinkAction::Refused},
      {"javascript:play('x.wav)", TLinkAction::Refused},     // no closing quote
      {"javascript:play('pic.gif')", TLinkAction::Refused},  // not a sound
      {"javascript:play('missing.mp3')", TLinkAction::Refused},
      // Nothing on this machine or on the web is played from an article.
      {"javascript:play('file:///tmp/x.wav')", TLinkAction::Refused},
      {"javascript:play('http://example.org/x.wav')", TLinkAction::Refused},
      {"javascript:play('/dev/zero')", TLinkAction::Refused},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Url);
    EXPECT_EQ(FView.LinkClicked(C.Url), C.Action);
  }
  EXPECT_EQ(Played, (std::vector<std::string>{"RIFF:mk:@Quillon::REF/FILE/snd/house.wav",
                                              "RIFF:mk:@Quillon::REF/FILE/snd/home.wav",
                                              "RIFF:mk:@Quillon::REF/FILE/direct.wav"}));
  EXPECT_TRUE(FOpened.empty());
  for (const std::string& Url : FResolved) EXPECT_EQ(Url.rfind("mk:@Quillon::", 0), 0U) << Url;
}

TEST(HtmlLinksTest, TheFolderOfSoundLinksComesFromTheScriptOnly) {
  const struct {
    const char* Html;
    const char* Source;
  } Cases[] = {
      {"<SCRIPT>x.src = \"snd\"</SCRIPT>", "snd"},
      {"<p>x.src = \"outside\"</p><script>y.src=\"\";z.src=\"in\"</script>", "in"},
      {"<script>no source here</script><p>a.src=\"after\"</p>", ""},
      {"<script>a.src = \"open", ""},
  };
  for (const auto& C : Cases) EXPECT_EQ(ScriptSourceOf(C.Html), C.Source) << C.Html;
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
  // Shown as missing: a framed square; without the switch, a dot of the background.
  EXPECT_EQ(
      Debugging.document()->resource(QTextDocument::ImageResource, Missing).value<QImage>().size(),
      QSize(16, 16));
  EXPECT_EQ(
      Plain.document()->resource(QTextDocument::ImageResource, Missing).value<QImage>().size(),
      QSize(1, 1));
}

// The view draws pictures itself, from what Resolve serves, at the size the page asks.
TEST_F(HTMLViewerTest, APublicationsPictureIsDrawnAtTheSizeThePageAsks) {
  QImage Red(5, 7, QImage::Format_RGB32);
  Red.fill(Qt::red);
  QByteArray Png;
  QBuffer Buffer(&Png);
  Buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(Red.save(&Buffer, "PNG"));
  FView.Resolve = [&](const std::string& Url) -> std::optional<TResolvedResource> {
    FResolved.push_back(Url);
    return TResolvedResource{Png.toStdString(), "image/png"};
  };
  FView.LoadHtml(u"<p><img src=\"../FILE/red.png\" width=\"10\"></p>");
  FView.resize(100, 100);
  FView.DocumentHeight();
  QImage Canvas(100, 100, QImage::Format_RGB32);
  Canvas.fill(Qt::white);
  QPainter Painter(&Canvas);
  FView.document()->drawContents(&Painter);
  Painter.end();
  int RedPixels = 0;
  for (int Y = 0; Y < Canvas.height(); ++Y)
    for (int X = 0; X < Canvas.width(); ++X) RedPixels += Canvas.pixelColor(X, Y) == Qt::red;
  EXPECT_EQ(RedPixels, 10 * 14) << "drawn 10 wide, its proportions kept";
  EXPECT_EQ(FResolved, (std::vector<std::string>{"mk:@Quillon::REF/FILE/red.png"}))
      << "asked once, kept for layout and painting";
  // Kept for that page only: the same address on a page of another publication names
  // another picture.
  FView.SetBase("mk:@Quillon::OTHER/ARTID/1");
  FView.LoadHtml(u"<p><img src=\"../FILE/red.png\" width=\"10\"></p>");
  FView.DocumentHeight();
  EXPECT_EQ(FResolved.back(), "mk:@Quillon::OTHER/FILE/red.png");
}

// Every file opened in a folder, as inotify reports it.
class TOpenWatch {
 public:
  explicit TOpenWatch(const std::filesystem::path& Folder)
      : FFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    inotify_add_watch(FFd, Folder.c_str(), IN_OPEN | IN_ACCESS);
  }
  ~TOpenWatch() { close(FFd); }
  TOpenWatch(const TOpenWatch&) = delete;
  TOpenWatch& operator=(const TOpenWatch&) = delete;

  std::vector<std::string> Opened() {
    std::vector<std::string> Names;
    alignas(inotify_event) char Buffer[4096];
    ssize_t Got = 0;
    while ((Got = read(FFd, Buffer, sizeof Buffer)) > 0) {
      for (ssize_t At = 0; At < Got;) {
        const auto* Event = reinterpret_cast<const inotify_event*>(Buffer + At);
        Names.emplace_back(Event->len > 0 ? Event->name : "");
        At += static_cast<ssize_t>(sizeof(inotify_event) + Event->len);
      }
    }
    return Names;
  }

 private:
  int FFd;
};

// An article made the view open local files: a style sheet's @import of "/dev/zero"
// ended the program (bad_alloc), of a FIFO hung it in open() for good, and a readable
// file was read and applied. Only the publications (through Resolve) serve a page;
// every other address is refused before any file is touched, in whichever way the page
// asks for it, also for a picture that cannot be had (which Qt would load from a file
// of that name) and with a debug level that shows missing pictures.
TEST_F(HTMLViewerTest, ResourcesOutsideThePublicationsAreNeverOpened) {
  test::TTempDir Temp;
  const std::string Dir = Temp.Path().string();
  test::WriteFileBytes(Temp / "sheet.css", "p { font-size: 40pt; color: #ff0000 }\n");
  QImage Picture(5, 7, QImage::Format_RGB32);
  Picture.fill(Qt::red);
  ASSERT_TRUE(Picture.save(QString::fromStdString(Dir + "/pic.png"), "PNG"));
  const test::TFifo Fifo(Temp / "fifo", std::chrono::milliseconds(0));
  struct TCase {
    const char* Name;
    std::string Html;
  };
  const std::vector<TCase> Cases = {
      {"@import of a path", "<style>@import url(\"" + Dir + "/sheet.css\");</style>"},
      {"@import of a file: address", "<style>@import \"file://" + Dir + "/sheet.css\";</style>"},
      {"linked sheet",
       "<link rel=\"stylesheet\" type=\"text/css\" href=\"" + Dir + "/sheet.css\">"},
      {"sheet in the working folder", "<link rel=\"stylesheet\" href=\"sheet.css\">"},
      {"picture by path", "<img src=\"" + Dir + "/pic.png\">"},
      {"picture by file: address", "<img src=\"file://" + Dir + "/pic.png\">"},
      {"picture in the working folder", "<img src=\"pic.png\">"},
      {"table background", "<table background=\"" + Dir + "/pic.png\"><tr><td>x</td></tr></table>"},
      {"CSS background", "<div style=\"background-image: url(" + Dir + "/pic.png)\">x</div>"},
      {"@import of a FIFO", "<style>@import url(\"" + Dir + "/fifo\");</style>"},
      {"linked FIFO", "<link rel=\"stylesheet\" href=\"" + Dir + "/fifo\">"},
      {"picture FIFO", "<img src=\"" + Dir + "/fifo\">"},
      {"@import of a device", "<style>@import url(\"/dev/zero\");</style>"},
      {"picture device", "<img src=\"/dev/zero\">"},
  };
  // Relative names are looked for in the working folder, if anywhere.
  struct TWorkingFolder {
    std::filesystem::path Before = std::filesystem::current_path();
    ~TWorkingFolder() { std::filesystem::current_path(Before); }
  } Working;
  std::filesystem::current_path(Temp.Path());
  FView.DebugLevel = 1;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TOpenWatch Watch(Temp.Path());
    FResolved.clear();
    FView.LoadHtml(Utf8ToWide(C.Html + "<p>probe</p>"));
    FView.resize(300, 200);
    FView.DocumentHeight();
    QImage Canvas(300, 200, QImage::Format_ARGB32);
    QPainter Painter(&Canvas);
    FView.document()->drawContents(&Painter);
    Painter.end();
    EXPECT_EQ(Watch.Opened(), std::vector<std::string>{});
    EXPECT_EQ(Fifo.Opens(), 0);
    for (const auto& Url : FResolved) EXPECT_EQ(Url.rfind("mk:@Quillon::", 0), 0U) << Url;
    const QString Text = FView.toPlainText();
    EXPECT_TRUE(Text.contains("probe")) << Text.toStdString();
    QTextCursor Probe(FView.document());
    Probe.setPosition(static_cast<int>(std::max<qsizetype>(Text.indexOf("probe"), 0)) + 1);
    EXPECT_NE(Probe.charFormat().foreground().color(), QColor(Qt::red)) << "the sheet was applied";
  }
}

TEST(PrepareArticleHtmlTest, FiltersTagsConvertsEntitiesAndDropsProductFrameLinks) {
  EXPECT_EQ(PrepareArticleHtml(u"<p>a <custom-el>b</custom-el> <!-- c -->d</p>"), u"<p>a b d</p>");
  // Entities the view knows stay; the others become their characters; text outside the
  // code page survives.
  EXPECT_EQ(PrepareArticleHtml(u"caf&eacute; &euro;5 &Scaron; &unknownname; \u4e2d"),
            u"caf&eacute; \u20ac5 \u0160 &unknownname; \u4e2d");
  // The page comes out in plain mark-up (see FlattenNesting).
  EXPECT_EQ(PrepareArticleHtml(u"<a href=\"../WORD/x\" target=\"Quillon\">x</a>"),
            u"<a target=\"Quillon\">x</a>");
  EXPECT_EQ(PrepareArticleHtml(u"<A target='quillon' HREF='../WORD/x' title=t>x</A>"),
            u"<a target=\"quillon\" title=\"t\">x</a>");
  EXPECT_EQ(PrepareArticleHtml(u"<a href=\"../WORD/x\" target=\"_blank\">x</a>"),
            u"<a href=\"../WORD/x\" target=\"_blank\">x</a>");
}

}  // namespace
}  // namespace quillon
