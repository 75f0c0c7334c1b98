/*
 * Registers the component type, then its list field, both under the type name "PrefabPreloader".
 */
#include "assets/prefab_preloader.h"

#include "engine/content/component_fields.h"

void PrefabPreloader::RegisterType() {
  engine::ComponentRegistry::Register<PrefabPreloader>("PrefabPreloader");
  engine::ComponentFields::Register<PrefabPreloader>("PrefabPreloader")
      .Field("preload_prefabs_", &PrefabPreloader::preload_prefabs_);
}
