// Fuzzes the catalogue readers (set, state, version files) and the pack index reader.
// The first byte picks the reader; the rest is its input.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "assets/asset_bundle_set.h"
#include "assets/encrypt_util.h"
#include "assets/pack_random.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  AssetBundles::AssetBundleSet set("/nonexistent/", "Android");
  switch (data[0] % 5) {
    case 0:
      if (set.ReadSet(bytes)) {
        // Every entry read must be found again under its name, and a second read of the same
        // bytes, looked up before anything visits it, must give the same entries.
        AssetBundles::AssetBundleSet looked_up("/nonexistent/", "Android");
        if (!looked_up.ReadSet(bytes) || looked_up.list_.size() != set.list_.size()) __builtin_trap();
        for (const auto& e : set.list_) {
          if (set.list_.Find(e.name_) != &e) __builtin_trap();
          const auto* f = looked_up.list_.Find(e.name_);
          if (!f || f->md5_ != e.md5_ || f->size_ != e.size_ || f->priority_ != e.priority_) __builtin_trap();
        }
      }
      break;
    case 1:
      set.ReadState(bytes);
      break;
    case 2:
      set.ReadVersion(bytes);
      break;
    case 3: {
      // A well-scrambled block: reaches the index parser itself.
      AssetBundles::PackRandom random(size);
      std::string scrambled = AssetBundles::EncryptUtil::RandomEncrypt(bytes, random);
      if (AssetBundles::EncryptUtil::Decrypt(scrambled) != bytes) __builtin_trap();
      try {
        set.ReadPack(scrambled);
      } catch (const std::exception&) {
      }
      break;
    }
    case 4:
      try {
        set.ReadPack(bytes);
      } catch (const std::exception&) {
      }
      break;
  }
  return 0;
}
