#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "PageEncoding.h"
#include "QtPrinters.h"

namespace {

using namespace std::string_literals;

TEST(PageCodec, FollowsTheDeclarationElseTheBytes) {
  struct Case {
    std::string head;
    std::string rest;
    bool utf8;
  };
  const Case cases[] = {
      {"<meta charset=\"utf-8\">", "caf\xE9", true},  // declared: the declaration wins
      {"<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=ISO-8859-1\">",
       "Gr\xC3\xBC\xC3\x9F"
       "e",
       false},
      {"<meta charset=windows-1252>", "", false},
      {"<html>",
       "Gr\xC3\xBC\xC3\x9F"
       "e",
       true},                        // undeclared: valid UTF-8
      {"<html>", "caf\xE9", false},  // undeclared: not UTF-8
      {"<html>", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PageCodec(c.head + c.rest)
                  .ToText("Gr\xC3\xBC\xC3\x9F"
                          "e"),
              c.utf8 ? QStringLiteral(u"Grüße") : QStringLiteral(u"GrÃ¼ÃŸe"))
        << c.head << c.rest;
  EXPECT_EQ(PageCodec(std::string(100, 'a') + "\xE9" + std::string(100, 'b')).ToText("\xE9"), QStringLiteral(u"é"));
}

// What a visitor sees is what the user typed, whatever charset the web server sends: a page that
// declares none gets every character outside ASCII as a numeric character reference, shown to the
// user as the character; a page that declares its charset gets that charset's bytes.
TEST(PageCodec, APageThatDeclaresNoCharsetGetsCharacterReferences) {
  const struct {
    const char* name;
    std::string page;
    std::string typed;  // "Grüße €😀" as the page keeps it
    const char* charset;
  } cases[] = {
      {"undeclared, ASCII", "<html>plain", "Gr&#252;&#223;e &#8364;&#128512;", ""},
      {"undeclared, Western bytes", "<html>caf\xE9", "Gr&#252;&#223;e &#8364;&#128512;", ""},
      {"declared UTF-8", "<meta charset=utf-8>",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC\xF0\x9F\x98\x80",
       "utf-8"},
      {"declared Western", "<meta charset=iso-8859-1>",
       "Gr\xFC\xDF"
       "e \x80&#128512;",
       "windows-1252"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TlxTextCodec& codec = PageCodec(c.page);
    EXPECT_EQ(codec.FromText(QStringLiteral(u"Grüße €😀")), c.typed);
    if (std::string_view(c.charset) != "windows-1252") {
      EXPECT_EQ(codec.ToText(c.typed), QStringLiteral(u"Grüße €😀"));
    }
    EXPECT_STREQ(CodecCharset(codec), c.charset);
  }
  // References the writer would not write show as they stand, and every value comes back byte for byte.
  const TlxTextCodec& undeclared = PageCodec("<html>");
  const std::string kept = "&#xFC; &#0252; &#60; &#252 &#; &#63360; \xC3\xBC \xFF";
  EXPECT_EQ(undeclared.ToText(kept),
            QStringLiteral(u"&#xFC; &#0252; &#60; &#252 &#; &#63360; ü ") + QChar(kRawByteBase + 0xFF));
  EXPECT_EQ(undeclared.FromText(undeclared.ToText("&#252; and &#8364;")), "&#252; and &#8364;");
}

TEST(Windows1252Codec, ShowsWesternCharactersAndKeepsEveryByte) {
  const TlxTextCodec& codec = Windows1252Codec();
  EXPECT_EQ(codec.ToText("caf\xE9 \x80 \x93quoted\x94"), QStringLiteral(u"café € “quoted”"));
  std::string everyByte;
  // The counter is an int because a char could never reach 256.
  for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
  EXPECT_EQ(codec.FromText(codec.ToText(everyByte)), everyByte);  // the five undefined bytes included
}

TEST(Windows1252Codec, WritesWhatItCannotHoldAsACharacterReference) {
  const TlxTextCodec& codec = Windows1252Codec();
  // The euro sign has a byte of its own, 0x80. The emoji is two UTF-16 units but must give one
  // reference.
  EXPECT_EQ(codec.FromText(QStringLiteral(u"Ω café € 😀")), "&#937; caf\xE9 \x80 &#128512;"s);
}

}  // namespace
