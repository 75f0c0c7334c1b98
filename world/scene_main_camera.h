#pragma once
// SceneMainCamera: the camera the world components test against: the camera component of the active
// object tagged "MainCamera", or null when there is none. Looked up on each call (a tag search).
#include "engine/render/camera.h"

engine::Camera* SceneMainCamera();
