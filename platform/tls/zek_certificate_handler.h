#pragma once
// ZEKCertificateHandler: accepts only the server that holds the pinned key (TlsSettings). Attach it to
// an engine::WebRequest: the engine's standard chain and name check still runs first; this handler
// then accepts the chain's certificates above the server's own and decides on the server's
// certificate (depth 0) by its key digest alone.
#include <string>

#include "engine/web/certificate_handler.h"

class ZEKCertificateHandler : public engine::CertificateHandler {
 public:
  bool ValidateCertificate(const std::string& der, int depth) override;
  // The server certificate check itself: its key digest equals the pin.
  static bool MatchesPin(const std::string& der);
};
