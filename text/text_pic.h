#pragma once
// TextPic (least form): text with inline pictures and links; the two callback fields.
//   PopulateMeshCallBack()        once after a mesh rebuild that placed inline pictures (until the
//                                 pictures are updated again)
//   ClickHrefCallBack(link key)   a click landed in one of a link's boxes
#include <functional>
#include <string>

#include "engine/core/behaviour.h"

class TextPic : public engine::Behaviour {
 public:
  std::function<void()> PopulateMeshCallBack;
  std::function<void(const std::string&)> ClickHrefCallBack;

  // A mesh rebuild finished; `placed_pictures`: it placed inline pictures.
  void MeshRebuilt(bool placed_pictures) {
    if (!placed_pictures || populate_reported_) return;
    populate_reported_ = true;
    if (PopulateMeshCallBack) PopulateMeshCallBack();
  }
  // The inline pictures changed: the next rebuild reports again.
  void PicturesUpdated() { populate_reported_ = false; }
  void ClickHref(const std::string& link_key) {
    if (ClickHrefCallBack) ClickHrefCallBack(link_key);
  }

 private:
  bool populate_reported_ = false;
};
