/*
 * Converts byte strings to and from hexadecimal, GBK and Base64. HexDecode, Base64Decode and
 * Utf8ToGbk return a Result that fails on bad input, while GbkToUtf8 substitutes U+FFFD and
 * returns a plain string. The GBK work has two builds behind the same public functions: Windows
 * goes through UTF-16 with the system's code page calls, other platforms through iconv. No state
 * is kept between calls, and the iconv handle is opened and closed within one conversion.
 */
#include "core/codec.hpp"

#include <openssl/evp.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <cerrno>
#include <vector>

namespace spa::core {

std::string HexEncodeUpper(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The bytes must be unsigned: a negative char shifted right would index before kDigits. 0xAF
  // splits into 10 and 15 and gives "AF".
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0x0F]);
  }
  return out;
}

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

#ifdef _WIN32
// mingw has no iconv: Windows' own code page 936 (GBK) tables convert instead.
constexpr UINT kGbk = 936;

std::string Utf8Of(const std::wstring& wide) {
  if (wide.empty()) return {};
  // The first call has no buffer and returns the byte count; the second fills a string of that
  // size. With the length passed explicitly, no terminator is counted.
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

Result<std::string> ToGbk(std::string_view utf8) {
  // The Windows call returns 0 for a zero length, which the check below takes for a failure, so
  // empty text is answered first.
  if (utf8.empty()) return std::string();
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return Fail(Error::Validation("encoding: rune not supported by GBK"));
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  BOOL lossy = FALSE;
  // WC_NO_BEST_FIT_CHARS stops a character that GBK lacks from silently turning into a similar
  // one; it sets lossy instead and the text is refused.
  int m = WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, wide.data(), n, nullptr, 0, nullptr, &lossy);
  if (m <= 0 || lossy) return Fail(Error::Validation("encoding: rune not supported by GBK"));
  std::string out(static_cast<size_t>(m), '\0');
  WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, wide.data(), n, out.data(), m, nullptr, &lossy);
  return out;
}

// An undecodable byte becomes U+FFFD (decoding stored values).
std::string FromGbkLenient(std::string_view gbk) {
  std::wstring wide;
  wide.reserve(gbk.size());
  for (size_t i = 0; i < gbk.size();) {
    auto b = static_cast<unsigned char>(gbk[i]);
    if (b < 0x80) {
      wide.push_back(static_cast<wchar_t>(b));
      ++i;
      continue;
    }
    wchar_t ch[2];
    // Two bytes must decode to exactly one character; otherwise the first is tried alone. After a
    // failure the scan advances one byte, so the following byte is still read in its own right.
    if (i + 1 < gbk.size() && MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, gbk.data() + i, 2, ch, 2) == 1) {
      wide.push_back(ch[0]);
      i += 2;
    } else if (MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, gbk.data() + i, 1, ch, 2) == 1) {
      wide.push_back(ch[0]);
      ++i;
    } else {
      wide.push_back(L'\xFFFD');
      ++i;
    }
  }
  return Utf8Of(wide);
}
#else
// lenient: an undecodable byte becomes U+FFFD instead of an error (decoding stored values).
Result<std::string> Convert(const char* to, const char* from, std::string_view in, bool lenient) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return Fail(Error::Internal("iconv_open failed"));
  std::string out;
  // This is a first guess, as E2BIG doubles the buffer. Empty input skips the loop, and the last
  // resize then cuts the 8 spare bytes to none.
  out.resize(in.size() * 2 + 8);
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char* dst = out.data();
  size_t dst_left = out.size();
  while (src_left > 0) {
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      // resize may move the buffer, so dst is rebuilt from the number of bytes already written.
      size_t used = out.size() - dst_left;
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dst_left = out.size() - used;
      continue;
    }
    if (lenient && (errno == EILSEQ || errno == EINVAL)) {
      static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
      // A replacement turns one byte into three, so the buffer can run short here too. Ten bad
      // bytes start with 28; after nine replacements 27 are used, 1 is left, and the buffer grows
      // to 64.
      if (dst_left < kReplacement.size()) {
        size_t used = out.size() - dst_left;
        out.resize(out.size() * 2 + 8);
        dst = out.data() + used;
        dst_left = out.size() - used;
      }
      for (char c : kReplacement) *dst++ = c;
      dst_left -= kReplacement.size();
      ++src;
      --src_left;
      // The input pointer was moved by hand, so the descriptor is put back into its initial state
      // before conversion resumes.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      continue;
    }
    iconv_close(cd);
    return Fail(Error::Validation(std::string("encoding: rune not supported by ") + to));
  }
  iconv_close(cd);
  out.resize(out.size() - dst_left);
  return out;
}
#endif
}  // namespace

Result<std::string> HexDecode(std::string_view hex) {
  if (hex.size() % 2 != 0) return Fail(Error::Validation("encoding/hex: odd length hex string"));
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = HexValue(hex[i]);
    int lo = HexValue(hex[i + 1]);
    if (hi < 0 || lo < 0) {
      // The message names the first bad character of the pair: for "g0" it ends in U+0067.
      size_t bad = hi < 0 ? i : i + 1;
      return Fail(Error::Validation(std::string("encoding/hex: invalid byte: U+00") +
                                    HexEncodeUpper(std::string_view(&hex[bad], 1))));
    }
    out.push_back(static_cast<char>(hi << 4 | lo));
  }
  return out;
}

Result<std::string> Utf8ToGbk(std::string_view utf8) {
#ifdef _WIN32
  return ToGbk(utf8);
#else
  return Convert("GBK", "UTF-8", utf8, false);
#endif
}
std::string GbkToUtf8(std::string_view gbk) {
#ifdef _WIN32
  return FromGbkLenient(gbk);
#else
  auto r = Convert("UTF-8", "GBK", gbk, true);
  // The return type has no room for an error, so a failed iconv_open gives an empty string.
  return r ? std::move(*r) : std::string();
#endif
}

std::string Base64Encode(std::string_view bytes) {
  // Four characters per started group of three bytes: 4 bytes need 4 * (6 / 3) = 8.
  // EVP_EncodeBlock also writes a NUL after them, which lands on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

Result<std::string> Base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return Fail(Error::Validation("illegal base64 data"));
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  if (n < 0) return Fail(Error::Validation("illegal base64 data"));
  // EVP_DecodeBlock counts the "=" padding as output bytes.
  size_t pad = 0;
  // "TQ==" decodes to 3 counted bytes; two padding signs bring that down to the single byte "M".
  if (!text.empty() && text.back() == '=') ++pad;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++pad;
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

}  // namespace spa::core
