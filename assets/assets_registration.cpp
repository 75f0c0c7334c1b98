#include "assets/assets_registration.h"

#include "assets/prefab_preloader.h"

void RegisterAssetsTypes() {
  PrefabPreloader::RegisterType();
}
