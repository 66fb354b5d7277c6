#include "app/component/PlayerHolder.h"

#include "common/logger/Logger.h"

namespace yoreva::app {

PlayerHolder::PlayerHolder(wxWindow* parent) : wxPanel(parent, wxID_ANY) { SetBackgroundColour(wxColour(25, 25, 26)); }

void PlayerHolder::SetActive(bool active) {
  LOG(log::Debug, "PlayerHolder::SetActive %d", active ? 1 : 0);
  active_ = active;
}

}  // namespace yoreva::app
