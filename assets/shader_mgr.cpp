#include "assets/shader_mgr.h"

void ShaderMgr::InitByGame() {}

void ShaderMgr::ClearAll() {}
