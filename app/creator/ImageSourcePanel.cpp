#include "app/creator/ImageSourcePanel.h"

namespace yoreva::app {

ImageSourcePanel::ImageSourcePanel(wxWindow* parent, const wxPoint& position, const wxString& name)
    : StandInWindow(parent, wxID_ANY, wxDefaultSize, name, "Image library") {
  Move(position);
}

ImageSourcePanel::~ImageSourcePanel() = default;

}  // namespace yoreva::app
