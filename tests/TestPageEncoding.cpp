/*
 * Checks which codec is chosen for a page's bytes, and that the Windows-1252 codec loses nothing
 * on the way to text and back.
 */
#include <string>

#include <gtest/gtest.h>

#include "PageEncoding.h"

namespace {

using namespace std::string_literals;

TEST(PageCodec, FollowsTheDeclarationElseTheBytes) {
  struct Case {
    std::string head;
    std::string rest;
    bool utf8;
  };
  // The literals ending in \x9F are split before the "e", which would otherwise be read as another
  // hex digit of the escape.
  const Case cases[] = {
      {"<meta charset=\"utf-8\">", "caf\xE9", true},  // declared: the declaration wins
      {"<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=ISO-8859-1\">", "Gr\xC3\xBC\xC3\x9F" "e", false},
      {"<meta charset=windows-1252>", "", false},
      {"<html>", "Gr\xC3\xBC\xC3\x9F" "e", true},  // undeclared: valid UTF-8
      {"<html>", "caf\xE9", false},                // undeclared: not UTF-8
      {"<html>", "", true},
  };
  // Codecs are compared by address, so PageCodec must return the shared objects and not copies.
  for (const Case& c : cases) EXPECT_EQ(&PageCodec(c.head + c.rest) == &TlxUtf8Codec(), c.utf8) << c.head << c.rest;
  EXPECT_EQ(&PageCodec(std::string(100, 'a') + "\xE9" + std::string(100, 'b')), &Windows1252Codec());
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
