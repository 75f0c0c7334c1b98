#include "assets/game_resource_mgr.h"

engine::Routine GameResourceMgr::PreLoadAssets() { co_return; }
