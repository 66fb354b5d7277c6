#include "app/creator/VisualEffectDialog.h"

#include "core/model/Model.h"
#include "core/model/Scene.h"

namespace yoreva::app {

VisualEffectDialog::VisualEffectDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Visual Effect", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog") {}

VisualEffectDialog::~VisualEffectDialog() = default;

}  // namespace yoreva::app
