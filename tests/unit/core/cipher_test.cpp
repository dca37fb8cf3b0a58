/*
 * Pins down the text cipher and the codecs under it with fixed answers and round trips. Text given
 * to LegacyEncryStr is measured in GBK bytes, filled up to eight-byte blocks and returned as
 * hexadecimal, two digits a byte; LegacyDecryStr takes the same key and undoes all of it, the fill
 * included. Single DES, GBK conversion and Base64 are also tested directly, so a failure can be
 * placed in one layer.
 */
#include "core/cipher.hpp"

#include <gtest/gtest.h>

#include "core/codec.hpp"

namespace spa::core {
namespace cipher_test {

struct DesVector {
  const char* key;
  const char* plain;
  const char* cipher;
};

// FIPS 46-3 / NBS known-answer vectors for single DES in ECB mode.
TEST(DesEcb, KnownAnswers) {
  const DesVector vectors[] = {
      {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
      {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
      {"0101010101010101", "95F8A5E5DD31D900", "8000000000000000"},
      {"0101010101010101", "0000000000000000", "8CA64DE9C1B123A7"},
  };
  for (const auto& v : vectors) {
    SCOPED_TRACE(v.key);
    auto key = HexDecode(v.key);
    auto plain = HexDecode(v.plain);
    ASSERT_TRUE(key && plain);
    auto enc = DesEcb(*plain, *key, true);
    ASSERT_TRUE(enc.has_value());
    EXPECT_EQ(HexEncodeUpper(*enc), v.cipher);
    // Decrypts the output just made, not the listed cipher text, so the inverse is tested even
    // when the expectation above fails.
    auto dec = DesEcb(*enc, *key, false);
    ASSERT_TRUE(dec.has_value());
    EXPECT_EQ(*dec, *plain);
  }
}

TEST(LegacyCipher, RoundTripsGbkTextUnderAnyKey) {
  for (const char* key : {"", "k", "12345678", "a longer key than eight bytes", "密钥"}) {
    SCOPED_TRACE(key);
    auto enc = LegacyEncryStr("管理员", key);
    ASSERT_TRUE(enc.has_value());
    EXPECT_EQ(enc->size(), 16u);  // 6 GBK bytes fill one block
    auto dec = LegacyDecryStr(*enc, key);
    ASSERT_TRUE(dec.has_value());
    EXPECT_EQ(*dec, "管理员");
  }
}

TEST(LegacyCipher, ShortKeyIsZeroFilled) {
  // The explicit length keeps the three NULs; without it the string would end at "abcde" and the
  // test would compare a key with itself.
  std::string key8("abcde\0\0\0", 8);
  EXPECT_EQ(LegacyEncryStr("hello", "abcde"), LegacyEncryStr("hello", key8));
  // Only the first eight bytes count.
  EXPECT_EQ(LegacyEncryStr("hello", "12345678"), LegacyEncryStr("hello", "12345678XYZ"));
}

TEST(LegacyCipher, BlockSizes) {
  // Lengths follow GBK bytes, not characters: five Chinese characters are 10 bytes, so two blocks
  // and 32 digits, while four are 8 bytes and fill one block exactly, with no extra block of
  // padding.
  struct Case {
    std::string text;
    size_t hex_len;
  } cases[] = {{"", 0}, {"12345678", 16}, {"123456789", 32}, {"管理员管理", 32}, {"管理员管", 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto enc = LegacyEncryStr(c.text, "key");
    ASSERT_TRUE(enc.has_value());
    EXPECT_EQ(enc->size(), c.hex_len);
    EXPECT_EQ(*LegacyDecryStr(*enc, "key"), c.text);
  }
}

TEST(LegacyCipher, Errors) {
  // The length 3 keeps the final NUL in the text, which is what gets refused.
  EXPECT_EQ(LegacyEncryStr(std::string("ab\0", 3), "k").error().message, "最后一个字符为空");
  EXPECT_FALSE(LegacyDecryStr("ABC", "k").has_value());       // odd length
  EXPECT_FALSE(LegacyDecryStr("sa", "k").has_value());        // not hexadecimal: a plain login
  EXPECT_FALSE(LegacyEncryStr("emoji 😀", "k").has_value());  // outside GBK
}

TEST(LegacyCipher, LowerCaseHexAndWrongKey) {
  auto enc = LegacyEncryStr("password", "right");
  ASSERT_TRUE(enc.has_value());
  std::string lower = *enc;
  for (char& c : lower) c = static_cast<char>(std::tolower(c));
  EXPECT_EQ(*LegacyDecryStr(lower, "right"), "password");
  auto wrong = LegacyDecryStr(*enc, "wrong");
  ASSERT_TRUE(wrong.has_value());  // a wrong key gives a wrong text, not an error
  EXPECT_NE(*wrong, "password");
}

TEST(LegacyCipher, TrailingPartialBlockIsIgnored) {
  auto enc = LegacyEncryStr("12345678", "k");
  ASSERT_TRUE(enc.has_value());
  // Four extra digits are two bytes: of the ten bytes, eight form a block and two are dropped.
  EXPECT_EQ(*LegacyDecryStr(*enc + "ABCD", "k"), "12345678");
}

TEST(Codec, GbkRoundTrip) {
  auto gbk = Utf8ToGbk("管理员");
  ASSERT_TRUE(gbk.has_value());
  EXPECT_EQ(HexEncodeUpper(*gbk), "B9DCC0EDD4B1");
  EXPECT_EQ(GbkToUtf8(*gbk), "管理员");
}

TEST(Codec, Base64) {
  const std::pair<std::string, std::string> cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}};
  for (const auto& [plain, b64] : cases) {
    EXPECT_EQ(Base64Encode(plain), b64);
    EXPECT_EQ(*Base64Decode(b64), plain);
  }
  // Three characters are not a whole group of four.
  EXPECT_FALSE(Base64Decode("abc").has_value());
}

}  // namespace cipher_test
}  // namespace spa::core
