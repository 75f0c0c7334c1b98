/*
 * Looks up the button's child objects, takes in one or two cooldown records and runs them down
 * into fills, texts and overlay visibility. Both setters take the same path: make sure the
 * children were looked up, replace info_list_, show or hide the overlays, then UpdateUI. Update
 * takes the frame time off the records whose is_update_cd is set and draws again; that flag drops
 * once a record has nothing left to wait for. The static functions turn a record into shown values
 * without touching the widget.
 */
#include "ui/ui_spell_cooldown.h"

#include <charconv>
#include <cmath>

#include "engine/core/time.h"
#include "engine/core/transform.h"

namespace {

template <class T>
engine::Ref<T> ChildComponent(engine::Transform* root, std::string_view path) {
  engine::Transform* t = root->Find(path);
  return engine::Ref<T>(t ? t->gameObject()->GetComponent<T>() : nullptr);
}

// A count or whole seconds as the scripts' number formatting shows them: "4", "1.5".
std::string PlainNumber(float v) {
  // The size limit keeps the cast well inside long long. Fractions and huge or non-finite values
  // go to to_chars, which writes the shortest text that reads back as the same float.
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e9f) return std::to_string(static_cast<long long>(v));
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

void SetActive(const engine::Ref<engine::GameObject>& go, bool active) {
  if (go) go->SetActive(active);
}

}  // namespace

// May run twice: a setter called before Awake does the lookup itself, and Awake then repeats it.
// The overlays are hidden only while info_list_ is empty, so the second run leaves alone what a
// setter has just shown.
void UISpellCooldown::_Init() {
  engine::Transform* t = transform();
  if (!t) return;
  auto child = [t](std::string_view path) {
    engine::Transform* c = t->Find(path);
    return engine::Ref<engine::GameObject>(c ? c->gameObject() : nullptr);
  };
  num_go_ = child("Num");
  cd_go_ = child("CD");
  cd_go2_ = child("CD2");
  cd_img_ = ChildComponent<engine::Image>(t, "CD/Fill");
  cd_img2_ = ChildComponent<engine::Image>(t, "CD2/Fill");
  small_cd_img_ = ChildComponent<engine::Image>(t, "Num/CD");
  num_text_ = ChildComponent<engine::Text>(t, "Num/Text");
  cd_text_ = ChildComponent<engine::Text>(t, "Text");
  is_init_ = true;
  // The overlays show while a cooldown runs: a template that has them active shows none before the first.
  if (info_list_.empty()) {
    SetActive(cd_go_, false);
    SetActive(cd_go2_, false);
  }
}

void UISpellCooldown::AddCDInfo(const Info& info, bool is_main) {
  if (info) {
    info->is_main = is_main;
    // With full charges, no shared cooldown and no combo time there is nothing to count, so Update
    // skips the record and its overlay is hidden.
    info->is_update_cd = info->combo_cd != 0 || info->max_count != info->cur_count || info->cur_common_cd != 0;
    // GetFillAmount is static and cannot see the widget, so the record itself carries whether a
    // small fill image exists.
    info->is_update_small_cd = static_cast<bool>(small_cd_img_);
    info_list_.push_back(info);
  }
  SetCDGoVisible(info.get(), is_main);
}

// The is_main argument matters only for a null record, whose overlay is hidden; otherwise the
// record's own flag picks the object.
void UISpellCooldown::SetCDGoVisible(const SpellCDInfo* info, bool is_main) {
  if (info)
    SetActive(info->is_main ? cd_go_ : cd_go2_, info->is_update_cd);
  else
    SetActive(is_main ? cd_go_ : cd_go2_, false);
}

void UISpellCooldown::ShowNum(const SpellCDInfo* shown) { SetActive(num_go_, shown && shown->max_count > 1); }

void UISpellCooldown::SetCooldown(int max_count, int cur_count, float cd, float cur_cd, float common_cd,
                                  float cur_common_cd, float combo_cd) {
  if (!is_init_) _Init();
  info_list_.clear();
  auto info = std::make_shared<SpellCDInfo>();
  info->max_count = static_cast<float>(max_count);
  info->cur_count = static_cast<float>(cur_count);
  info->cd = cd;
  info->cur_cd = cur_cd;
  info->common_cd = common_cd;
  info->cur_common_cd = cur_common_cd;
  info->combo_cd = combo_cd;
  AddCDInfo(info, true);
  cur_show_index_ = 0;
  ShowNum(info.get());
  UpdateUI();
}

void UISpellCooldown::SetCDInfo(const Info& info1, const Info& info2, int show_index) {
  if (!is_init_) _Init();
  info_list_.clear();
  AddCDInfo(info1, true);
  AddCDInfo(info2, false);
  cur_show_index_ = show_index;
  ShowNum(GetCDInfo(show_index));
  UpdateUI();
}

const SpellCDInfo* UISpellCooldown::GetCDInfo(int index) const {
  if (index < 0 || index >= static_cast<int>(info_list_.size())) return nullptr;
  return info_list_[static_cast<size_t>(index)].get();
}

void UISpellCooldown::Update() {
  if (info_list_.empty()) return;
  // A record a script holds may be handed to another widget meanwhile; this list keeps it alive.
  const std::vector<Info> records = info_list_;
  for (const Info& info : records)
    if (info->is_update_cd) UpdateCDInfo(*info);
  UpdateUI();
}

void UISpellCooldown::UpdateCDInfo(SpellCDInfo& info) {
  const float dt = engine::Time::unscaledDeltaTime();
  if (info.combo_cd > 0) info.combo_cd = std::max(0.0f, info.combo_cd - dt);
  if (info.cur_cd > 0) {
    info.cur_cd -= dt;
    if (info.cur_cd <= 0) {
      // The next charge starts with the full cd; time past zero is not carried over. With 3
      // charges, 1 ready and cd 10, reaching zero gives 2 ready and cur_cd 10, and the next time 3
      // ready and cur_cd 0.
      info.cur_count += 1;
      info.cur_cd = info.cur_count == info.max_count ? 0 : info.cd;
    }
  }
  if (info.cur_common_cd > 0) info.cur_common_cd = std::max(0.0f, info.cur_common_cd - dt);
  // Exact comparison works here because the timers are clamped to exactly 0 and the charge count
  // moves in whole steps.
  if (info.combo_cd == 0 && info.cur_count == info.max_count && info.cur_common_cd == 0) {
    info.is_update_cd = false;
    SetCDGoVisible(&info, info.is_main);
  }
}

// The longer wait is drawn: 3 of 5 s shared against 2 s on the charge gives 0.6. A refill fills
// the large image only with no charge ready, unless a record with several charges has no small
// image to show it.
float UISpellCooldown::GetFillAmount(const SpellCDInfo* info) {
  if (!info) return 0;
  if (info->cur_common_cd > 0 && info->cur_common_cd > info->cur_cd) return info->cur_common_cd / info->common_cd;
  if (info->max_count > 1 && !info->is_update_small_cd) return info->cur_cd > 0 ? info->cur_cd / info->cd : 0;
  return info->cur_cd > 0 && info->cur_count == 0 ? info->cur_cd / info->cd : 0;
}

// Seconds are rounded up, so 3.2 shows "4" and the text does not reach "0" while time is left. A
// shared cooldown of 1 s or less shows no text.
std::string UISpellCooldown::GetCDText(const SpellCDInfo* info) {
  if (!info) return std::string();
  if (info->cur_common_cd > 0 && info->cur_common_cd > info->cur_cd)
    return info->common_cd <= 1 ? std::string() : PlainNumber(std::ceil(info->cur_common_cd));
  if (info->cur_count != 0 || info->cur_cd == 0) return std::string();
  return PlainNumber(std::ceil(info->cur_cd));
}

float UISpellCooldown::GetSmallFillAmount(const SpellCDInfo* info) {
  return info && info->cur_cd > 0 && info->cur_count > 0 ? info->cur_cd / info->cd : 0;
}

void UISpellCooldown::UpdateUI() {
  if (cd_img_) cd_img_->SetFillAmount(GetFillAmount(GetCDInfo(0)));
  if (cd_img2_) cd_img2_->SetFillAmount(GetFillAmount(GetCDInfo(1)));
  const SpellCDInfo* shown = GetCDInfo(cur_show_index_);
  if (cd_text_) cd_text_->SetTextUtf8(GetCDText(shown));
  if (shown && shown->max_count > 1) {
    if (num_text_) num_text_->SetTextUtf8(PlainNumber(shown->cur_count));
    if (small_cd_img_) small_cd_img_->SetFillAmount(GetSmallFillAmount(shown));
  }
}
