#pragma once
// TlsSettings: the deployment's values of the TLS bridge and of ZEKCertificateHandler.
//
// server_key_pin: the 32-digit lower-case hex digest of the one server key the client talks to.
// key_shift: the right shift that derives the byte hashed after each key byte.
// The key digest: MD5 over the certificate's subject-public-key bytes (as the X.509 layer returns
// them, without the unused-bits byte), each byte followed by (byte >> key_shift), in lower-case hex.
// Set them before the first connection; read from any thread, written from the main thread only.
#include <string>

struct TlsSettings {
  static inline std::string server_key_pin = "6b1f0c3e9a2d47f58e0b6c1d2a3f4e5d";
  static inline int key_shift = 3;

  // The key digest of a DER certificate; empty when the bytes are not a certificate.
  static std::string KeyDigest(const std::string& der);
};
