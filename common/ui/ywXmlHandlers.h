#pragma once
// XRC resource handlers of the own widgets ("ywButton", "ywStaticText", "ywTextCtrl") and the
// templates that panels load into widgets they made themselves ("button_template",
// "text_ctrl_template", "static_text_template", "choice_template"). GUI thread only.
#include <wx/xrc/xmlres.h>

namespace yoreva::ui {

// Registers the window styles and the alignment names that the own widgets' styles may use.
class ywXmlHandlerBase : public wxXmlResourceHandler {
 protected:
  ywXmlHandlerBase();
};

class ywButtonXmlHandler : public ywXmlHandlerBase {
 public:
  ywButtonXmlHandler();
  wxObject* DoCreateResource() override;
  bool CanHandle(wxXmlNode* node) override;
};

class ywStaticTextXmlHandler : public ywXmlHandlerBase {
 public:
  ywStaticTextXmlHandler();
  wxObject* DoCreateResource() override;
  bool CanHandle(wxXmlNode* node) override;
};

class ywTextCtrlXmlHandler : public ywXmlHandlerBase {
 public:
  ywTextCtrlXmlHandler();
  wxObject* DoCreateResource() override;
  bool CanHandle(wxXmlNode* node) override;
};

// Adds one handler of each kind to `resource`, in the order button, static text, text control.
// Called once at start-up, after the toolkit's own handlers.
void AddXmlHandlers(wxXmlResource& resource);

// Loads the widget templates into `resource`; false when the document could not be read.
bool LoadXmlTemplates(wxXmlResource& resource);

}  // namespace yoreva::ui
