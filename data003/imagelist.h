#pragma once
// The class `imagelist` of the class library imagegallery: the small icons
// of the maker's screens by key, with overlay images (back.front) composed
// on demand and the fall-back image "none". The run's one instance is
// `kwimagelist` (ctx.slot<ImageGallerySlot>()), made by iniciarIconos.

#include <memory>
#include <string>

#include "data003/array.h"
#include "platform/controls/controls.h"
#include "platform/runtime/run_context.h"

namespace quelvo {

class imagelist {
 public:
  // Raises the runtime's error when the face holds no pictures.
  explicit imagelist(RunContext& ctx);
  void loadimage(const std::string& key, const std::string& file);
  // Composes front over back under the new key, tag "tmp", unless that key
  // exists.
  void overlay(const std::string& back, const std::string& front, const std::string& key);
  // The image of the key, composed when it is back.front of two existing
  // images, else the image "none" (empty when there is no "none" either).
  controls::Image getimage(const std::string& key);
  bool existsimage(const std::string& key) const;
  controls::ImageList& smallicons() { return *smallicons_; }

 private:
  std::unique_ptr<controls::ImageList> smallicons_;
};

struct ImageGallerySlot {
  std::shared_ptr<imagelist> kwimagelist;
};

void iniciarIconos(RunContext& ctx);
// nullptr while there is no kwimagelist.
controls::ImageList* getImageList(RunContext& ctx);
void getIconos(RunContext& ctx, std::shared_ptr<array>& list, int& count, const Value& includeComposed);
controls::Image getIcono(RunContext& ctx, const std::string& key);
int existeIcono(RunContext& ctx, const std::string& key);
void overlay(RunContext& ctx, const std::string& back, const std::string& front);

}  // namespace quelvo
