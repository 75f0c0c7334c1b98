/*
 * Computes a digest of a certificate's public key and compares it with the configured pin.
 * ValidateCertificate passes the certificates above the server's own and sends depth 0 through
 * MatchesPin, which relies on KeyDigest returning an empty string on failure.
 */
#include "platform/tls/zek_certificate_handler.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <vector>

#include "platform/tls/tls_settings.h"

std::string TlsSettings::KeyDigest(const std::string& der) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (!cert) return {};
  const ASN1_BIT_STRING* bits = X509_get0_pubkey_bitstr(cert);
  std::string hex;
  if (bits) {
    const int shift = key_shift;
    std::vector<unsigned char> buffer;
    buffer.reserve(static_cast<std::size_t>(ASN1_STRING_length(bits)) * 2);
    const unsigned char* data = ASN1_STRING_get0_data(bits);
    for (int i = 0; i < ASN1_STRING_length(bits); ++i) {
      buffer.push_back(data[i]);
      // With a shift of 3, the key byte 0xB5 adds the pair B5 16 to the hashed bytes.
      buffer.push_back(static_cast<unsigned char>(data[i] >> shift));
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int md_len = 0;
    if (EVP_Digest(buffer.data(), buffer.size(), md, &md_len, EVP_md5(), nullptr) == 1) {
      static const char* kHex = "0123456789abcdef";
      for (unsigned int i = 0; i < md_len; ++i) {
        hex += kHex[md[i] >> 4];
        hex += kHex[md[i] & 15];
      }
    }
  }
  X509_free(cert);
  return hex;
}

bool ZEKCertificateHandler::MatchesPin(const std::string& der) {
  const std::string digest = TlsSettings::KeyDigest(der);
  // Without the empty test, bytes that fail to parse would match an empty pin.
  return !digest.empty() && digest == TlsSettings::server_key_pin;
}

bool ZEKCertificateHandler::ValidateCertificate(const std::string& der, int depth) {
  return depth > 0 || MatchesPin(der);
}
