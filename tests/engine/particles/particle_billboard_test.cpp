// Particles in a camera's picture: each live particle a square of its size facing the camera, in its
// colour, checked against a pinhole projection in double precision.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/particles/particle_system.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"

namespace engine {
namespace {

TEST(ParticleBillboards, EachParticleIsASquareOfItsSizeFacingTheCameraInItsColour) {
  FrameLoop loop;
  constexpr int kW = 64, kH = 48;
  auto rt = std::make_shared<RenderTexture>(kW, kH, 24);
  auto* cam = GameObject::Create("cam")->AddComponent<Camera>();
  cam->SetTargetTexture(rt);
  cam->SetClearFlags(CameraClearFlags::SolidColor);
  cam->SetBackgroundColor(Color(0, 0, 0, 1));
  GameObject* go = GameObject::Create("sparks");
  // The system sits far off the view: its particles, in world space, are what is drawn.
  go->transform()->SetPosition(Vector3(50, 0, 0));
  auto* ps = go->AddComponent<ParticleSystem>();
  ps->main.playOnAwake = false;
  ps->main.simulationSpace = ParticleSystemSimulationSpace::World;
  auto* r = go->AddComponent<ParticleSystemRenderer>();
  auto shader = Shader::Find("Test/Unlit");
  if (!shader) shader = Shader::Create("Test/Unlit");
  r->SetSharedMaterial(std::make_shared<Material>(shader));
  Particle p;
  p.position = Vector3(0.37f, -0.21f, 6.0f);
  p.startSize = 1.3f;
  p.startColor = Color(0, 1, 0, 1);
  p.startLifetime = p.remainingLifetime = 100;
  ps->SetParticles(&p, 1);
  loop.Step(0.02f);
  ASSERT_EQ(ps->particleCount(), 1);
  const double t = std::tan(30.0 * 3.14159265358979323846 / 180.0), aspect = double(kW) / kH;
  auto sx = [&](double x) { return (x / (6.0 * t * aspect) * 0.5 + 0.5) * kW; };
  auto sy = [&](double y) { return (y / (6.0 * t) * 0.5 + 0.5) * kH; };
  const double x0 = sx(0.37 - 0.65), x1 = sx(0.37 + 0.65), y0 = sy(-0.21 - 0.65), y1 = sy(-0.21 + 0.65);
  int lit = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const double cx = x + 0.5, cy = y + 0.5;
      if (std::fabs(cx - x0) < 0.01 || std::fabs(cx - x1) < 0.01 || std::fabs(cy - y0) < 0.01 || std::fabs(cy - y1) < 0.01)
        continue;
      const bool in = cx > x0 && cx < x1 && cy > y0 && cy < y1;
      lit += in;
      EXPECT_EQ(Color32(rt->GetPixel(x, y)).g, in ? 255 : 0) << "pixel " << x << "," << y;
    }
  EXPECT_GT(lit, 50);
}

}  // namespace
}  // namespace engine
