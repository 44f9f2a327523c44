#pragma once
// A data folder with one 2.2 folder publication "TEST" written by our writer: articles
// "house" (1) and "home" (2), long and short templates, a picture "schwa.gif" and a
// colophon; a file "secret.gif" beside the publication that no address may reach; and
// a collection that has loaded it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/ErrorHandler.h"
#include "publishing/PublicationWriter.h"
#include "references/ReferenceCollection.h"
#include "support/RecordingPresenter.h"
#include "support/TestSupport.h"

namespace quillon::test {

class TRenderedPublicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FErrors.SetPresenter(Lend(FPresenter));
    const std::string Data = (FDir / "Data").string();
    std::filesystem::create_directory(Data);
    WriteFileBytes(FDir / "Data" / "secret.gif", "SECRET");
    TPublicationOptions Options;
    Options.Container = TPublicationContainer::Folder;
    TPublicationWriter Writer(Data + "/test.qld", Options);
    Writer.Header().SetDictionaryID("TEST");
    Writer.Header().SetDescription("Test");
    Writer.Header().SetLanguage(9);
    Writer.AddHeadword(u"house", Writer.AddArticle(u"<div class=\"hw\">house</div>"));
    Writer.AddHeadword(u"home", Writer.AddArticle(u"<div class=\"hw\">home</div>"));
    Writer.AddStream("LongArt.tpl", "//VORA-TEMPLATE\r\n[TEMPLATESTART]\r\n<p>long <#*></p>\r\n");
    Writer.AddStream("ShortArt.tpl", "//VORA-TEMPLATE\r\n[TEMPLATESTART]\r\n<p>short <#*></p>\r\n");
    Writer.AddStream("schwa.gif", "GIF89a-bytes");
    Writer.SetInformation("About the test dictionary");
    Writer.Commit();
    FCollection.SetDataPath(Data);
    FCollection.Load();
    ASSERT_EQ(FCollection.Count(), 1);
  }

  TTempDir FDir;
  TRecordingPresenter FPresenter;
  TErrorHandler FErrors;
  TReferenceCollection FCollection{FErrors, nullptr, nullptr};
};

}  // namespace quillon::test
