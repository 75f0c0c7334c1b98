// CertificateHandler: an extra say over a TLS peer's certificates.
//
// The standard validation (chain of trust against the trusted roots, host name against the
// certificate) always runs first and cannot be switched off. A handler set on a WebRequest is then
// called for each certificate of the verified chain, root first, leaf last, with its DER bytes and
// its depth (0 = the peer's own certificate); returning false rejects the connection (the request
// fails with a connection error). Typical use: pinning a key. Called on the main thread, inside
// WebClient::Poll() or WebRequest::SendBlocking().
#pragma once

#include <string>

namespace engine {

class CertificateHandler {
 public:
  virtual ~CertificateHandler() = default;
  virtual bool ValidateCertificate(const std::string& der, int depth) = 0;
  // False for a handler that accepts whatever passed the standard check: the client then treats the
  // request as one without a handler (connections may be reused).
  virtual bool AddsChecks() const { return true; }
};

}  // namespace engine
