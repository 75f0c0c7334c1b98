#pragma once
// UISpellCooldown: a skill button's cooldown display, counted down with unscaled time (it keeps running
// while the game is paused or slowed).
//   cd->SetCooldown(1, 0, 10, 4, 1, 0, 0);   // one charge, 4 of 10 s left: fill 0.4, text "4"
//   cd->SetCDInfo(main_info, second_info, 0);  // records from the scripts; either may be null
// Children looked up by path: "Num" (charge count object), "CD" and "CD2" (the two cooldown objects),
// "CD/Fill" and "CD2/Fill" (their fill images), "Num/CD" (the small charge fill), "Num/Text" (charge
// count) and "Text" (seconds left). Missing children are skipped. "CD" and "CD2" are hidden when the
// component is made (a template may have them active) and shown while a record counts down.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"
#include "engine/gui/image.h"
#include "engine/gui/text.h"

// One cooldown record; the scripts may keep it and read the counts as the widget runs them down.
struct SpellCDInfo {
  float max_count = 0;      // charges
  float cur_count = 0;      // charges ready
  float cd = 0;             // one charge's cooldown, s
  float cur_cd = 0;         // left on the charge being refilled, s
  float common_cd = 0;      // shared cooldown length, s
  float cur_common_cd = 0;  // left on it, s
  float combo_cd = 0;       // left of a combo window (keeps the record running, not shown)
  bool is_main = false;
  bool is_update_cd = false;
  bool is_update_small_cd = false;
};

class UISpellCooldown : public engine::Behaviour {
 public:
  using Info = std::shared_ptr<SpellCDInfo>;

  void SetCooldown(int max_count, int cur_count, float cd, float cur_cd, float common_cd, float cur_common_cd,
                   float combo_cd);
  void SetCDInfo(const Info& info1, const Info& info2, int show_index);

  void Awake() override { _Init(); }
  void Update() override;

  // Shown values (also used by the tests).
  static float GetFillAmount(const SpellCDInfo* info);
  static std::string GetCDText(const SpellCDInfo* info);
  static float GetSmallFillAmount(const SpellCDInfo* info);
  const SpellCDInfo* GetCDInfo(int index) const;
  int cur_show_index() const { return cur_show_index_; }

  engine::Ref<engine::GameObject> num_go_, cd_go_, cd_go2_;
  engine::Ref<engine::Image> cd_img_, cd_img2_, small_cd_img_;
  engine::Ref<engine::Text> num_text_, cd_text_;

 private:
  void _Init();
  void UpdateCDInfo(SpellCDInfo& info);
  void UpdateUI();
  void SetCDGoVisible(const SpellCDInfo* info, bool is_main);
  void AddCDInfo(const Info& info, bool is_main);
  void ShowNum(const SpellCDInfo* shown);

  bool is_init_ = false;
  int cur_show_index_ = 0;
  std::vector<Info> info_list_;
};
