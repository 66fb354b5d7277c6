#pragma once
// The creator's image palette at the left of the stage. It owns the image library's model (loaded
// and saved at start-up) and keeps the flag that lets hovered thumbnails play, which the creator's
// handler clears while a performance is ready or playing; the groups and thumbnails come with the
// full palette. GUI thread only.
#include "app/creator/SourceModels.h"
#include "app/creator/StandInWindow.h"

#include <memory>

namespace yoreva::app {

class ImageSourcePanel : public StandInWindow {
 public:
  ImageSourcePanel(wxWindow* parent, const wxPoint& position, const wxString& name);
  ~ImageSourcePanel() override;

  bool animate = true;
  const std::shared_ptr<ImageSourceModel> model = std::make_shared<ImageSourceModel>(this);
};

}  // namespace yoreva::app
