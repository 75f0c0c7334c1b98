// AllPassCertificateHandler: standard certificate validation and nothing more. The engine's HTTP
// client always checks the chain against the trusted roots, the validity period and the host name
// before any handler is asked, and a handler can only reject; this one accepts whatever passed that
// check. Attach it where a download must be validated the standard way (SDK description, server
// configuration, bundles) so the intent is explicit at the call site.
#pragma once

#include <string>

#include "engine/web/certificate_handler.h"

namespace engine {

class AllPassCertificateHandler : public CertificateHandler {
 public:
  bool ValidateCertificate(const std::string&, int) override { return true; }
  bool AddsChecks() const override { return false; }
};

}  // namespace engine
