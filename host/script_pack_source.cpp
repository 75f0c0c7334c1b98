/*
 * Serves script packs from plain files: builds the path, reads the whole file and calls `done`
 * exactly once before returning, with bytes or with nothing.
 */
#include "host/script_pack_source.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/debug.h"

std::string FileScriptPackSource::PathOf(const std::string& pack_name) const {
  // The folder is chosen on each call. Folder "packs" and name "ui" give "packs/ui.bytes".
  const std::string& folder = folder_.empty() ? engine::Application::streamingAssetsPath() : folder_;
  return folder + "/" + pack_name + ".bytes";
}

void FileScriptPackSource::LoadPackAsync(const std::string& pack_name, Done done) {
  const std::string path = PathOf(pack_name);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    engine::Debug::LogError("FileScriptPackSource: cannot read " + path + ": " + std::strerror(errno));
    done(std::nullopt);
    return;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    engine::Debug::LogError("FileScriptPackSource: cannot read " + path + ": read error");
    done(std::nullopt);
    return;
  }
  // The span points into the local vector, which is gone once this function returns.
  done(std::span<const uint8_t>(bytes));
}
