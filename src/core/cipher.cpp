/*
 * Runs a zero-filled single-DES text cipher on OpenSSL. Encryption takes UTF-8 text through GBK,
 * zero fill and DesEcb to hexadecimal; decryption goes the same way back and strips the zero
 * bytes. Both directions share DesEcb, which uses one cipher object fetched on first use and kept
 * for the process.
 */
#include "core/cipher.hpp"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <memory>
#include <mutex>

#include "core/codec.hpp"

namespace spa::core {
namespace {

// Single DES lives in OpenSSL 3's legacy provider; it is loaded into a private
// library context so the rest of the process keeps the default provider set.
struct LegacyDes {
  OSSL_LIB_CTX* ctx = nullptr;
  EVP_CIPHER* cipher = nullptr;
  // A failed step leaves cipher null. The object is built only once, so DesEcb then reports an
  // error on every call and nothing is retried.
  LegacyDes() {
    ctx = OSSL_LIB_CTX_new();
    if (!ctx) return;
    if (!OSSL_PROVIDER_load(ctx, "legacy") || !OSSL_PROVIDER_load(ctx, "default")) return;
    cipher = EVP_CIPHER_fetch(ctx, "DES-ECB", nullptr);
  }
};

const LegacyDes& Des() {
  static LegacyDes des;  // never freed: used until the process ends
  return des;
}

std::string Key8(std::string_view key) {
  // "ab" becomes "ab" and six zero bytes; "0123456789" becomes "01234567".
  std::string k(key.substr(0, 8));
  k.resize(8, '\0');
  return k;
}

}  // namespace

Result<std::string> DesEcb(std::string_view blocks, std::string_view key8, bool encrypt) {
  const LegacyDes& des = Des();
  if (!des.cipher) return Fail(Error::Internal("DES is not available (OpenSSL legacy provider)"));
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> c(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  std::string key = Key8(key8);
  if (!c || !EVP_CipherInit_ex2(c.get(), des.cipher, reinterpret_cast<const unsigned char*>(key.data()),
                                nullptr, encrypt ? 1 : 0, nullptr)) {
    return Fail(Error::Internal("DES init failed"));
  }
  // Without padding, whole blocks give output of equal length straight from the update call. With
  // it, decryption would hold back the last block until a final call, which is not made here.
  EVP_CIPHER_CTX_set_padding(c.get(), 0);
  std::string out(blocks.size() + 8, '\0');
  int n = 0;
  if (!EVP_CipherUpdate(c.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                        reinterpret_cast<const unsigned char*>(blocks.data()),
                        static_cast<int>(blocks.size()))) {
    return Fail(Error::Internal("DES failed"));
  }
  out.resize(static_cast<size_t>(n));
  return out;
}

Result<std::string> LegacyEncryStr(std::string_view text, std::string_view key) {
  // Decryption strips trailing zero bytes, so text that ends in one could not be restored.
  if (!text.empty() && text.back() == '\0') return Fail(Error::Validation("最后一个字符为空"));
  auto gbk = Utf8ToGbk(text);
  if (!gbk) return Fail(gbk.error());
  std::string data = std::move(*gbk);
  // Five bytes get three zeros; eight bytes, or none, stay as they are.
  if (data.size() % 8 != 0) data.resize(data.size() + (8 - data.size() % 8), '\0');
  auto enc = DesEcb(data, key, true);
  if (!enc) return Fail(enc.error());
  return HexEncodeUpper(*enc);
}

Result<std::string> LegacyDecryStr(std::string_view hex, std::string_view key) {
  auto raw = HexDecode(hex);
  if (!raw) return Fail(raw.error());
  std::string data = std::move(*raw);
  data.resize(data.size() - data.size() % 8);  // a trailing partial block is ignored
  auto dec = DesEcb(data, key, false);
  if (!dec) return Fail(dec.error());
  std::string clear = std::move(*dec);
  while (!clear.empty() && clear.back() == '\0') clear.pop_back();
  return GbkToUtf8(clear);
}

}  // namespace spa::core
