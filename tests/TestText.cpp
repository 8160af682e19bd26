#include <random>
#include <string>

#include <gtest/gtest.h>

#include "lxText.h"

namespace {

using namespace std::string_literals;

TEST(Utf8Codec, EveryByteSequenceComesBackUnchanged) {
  const TlxTextCodec& codec = TlxUtf8Codec();
  std::string everyByte;
  for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
  const std::string cases[] = {
      "",
      "plain ASCII\r\n",
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x82\xAC \xF0\x9F\x98\x80",  // valid UTF-8
      "caf\xE9",                          // Latin-1
      "\xC0\xAF overlong, \xED\xA0\x80 surrogate, \xF4\x90\x80\x80 too large, \xE2\x82 cut",
      everyByte,
  };
  for (const std::string& bytes : cases) EXPECT_EQ(codec.FromText(codec.ToText(bytes)), bytes);
  std::mt19937 random(7);
  for (int n = 0; n < 2000; ++n) {
    std::string bytes(static_cast<std::size_t>(random() % 64), '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    ASSERT_EQ(codec.FromText(codec.ToText(bytes)), bytes);
  }
}

TEST(Utf8Codec, ShowsUtf8AsItsCharactersAndOtherBytesOneByOne) {
  const TlxTextCodec& codec = TlxUtf8Codec();
  EXPECT_EQ(codec.ToText("Gr\xC3\xBC\xC3\x9F"
                         "e \xE2\x82\xAC"),
            QStringLiteral(u"Grüße €"));
  const QString latin = codec.ToText("caf\xE9");
  ASSERT_EQ(latin.size(), 4);
  EXPECT_TRUE(IsRawByteCharacter(latin[3].unicode()));
  EXPECT_EQ(codec.FromText(QStringLiteral(u"Grüße €")),
            "Gr\xC3\xBC\xC3\x9F"
            "e \xE2\x82\xAC"s);
}

}  // namespace
