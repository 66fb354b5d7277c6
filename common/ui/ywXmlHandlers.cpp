/*
 * Lets XRC documents create or fill the program's widgets. Each handler claims nodes by class
 * name, takes the given instance or makes a new one, calls the widget's own Create with the node's
 * parameters and then applies the common window settings. The handlers must be added to a resource
 * before templates are loaded from it into widgets; the templates themselves come from a string in
 * memory.
 */
#include "common/ui/ywXmlHandlers.h"

#include "common/ui/ywButton.h"
#include "common/ui/ywStaticText.h"
#include "common/ui/ywTextCtrl.h"

#include <wx/sstream.h>
#include <wx/xml/xml.h>

namespace yoreva::ui {

namespace {

// The two ywStaticText templates differ in background and in wxBORDER_NONE, which choice_template
// lacks.
constexpr char kTemplates[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="ywButton" name="button_template">
    <style>wxALIGN_CENTER</style>
    <bg>#19191A</bg>
    <fg>#FFFFFF</fg>
    <hover>#939399</hover>
    <selected>#27B3EE</selected>
  </object>
  <object class="ywTextCtrl" name="text_ctrl_template">
    <bg>#19191A</bg>
    <fg>#FFFFFF</fg>
    <style>wxALIGN_CENTER</style>
  </object>
  <object class="ywStaticText" name="static_text_template">
    <bg>#313133</bg>
    <fg>#FFFFFF</fg>
    <style>wxBORDER_NONE|wxALIGN_CENTER</style>
  </object>
  <object class="ywStaticText" name="choice_template">
    <bg>#19191A</bg>
    <fg>#FFFFFF</fg>
    <style>wxALIGN_CENTER</style>
  </object>
</resource>
)";

}  // namespace

ywXmlHandlerBase::ywXmlHandlerBase() {
  AddWindowStyles();
  // These values fill the 0xF00 bits that the widgets' Create methods read as alignment. Left and
  // top are 0, the absence of a bit, and wxALIGN_CENTER is both centre bits: 0x100 | 0x800 =
  // 0x900.
  AddStyle("wxALIGN_CENTER_HORIZONTAL", 0x100);
  AddStyle("wxALIGN_CENTRE_HORIZONTAL", 0x100);
  AddStyle("wxALIGN_LEFT", 0);
  AddStyle("wxALIGN_TOP", 0);
  AddStyle("wxALIGN_RIGHT", 0x200);
  AddStyle("wxALIGN_BOTTOM", 0x400);
  AddStyle("wxALIGN_CENTER_VERTICAL", 0x800);
  AddStyle("wxALIGN_CENTRE_VERTICAL", 0x800);
  AddStyle("wxALIGN_CENTER", 0x900);
  AddStyle("wxALIGN_CENTRE", 0x900);
}

// ----- ywButtonXmlHandler -----

ywButtonXmlHandler::ywButtonXmlHandler() = default;

bool ywButtonXmlHandler::CanHandle(wxXmlNode* node) { return IsOfClass(node, "ywButton"); }

wxObject* ywButtonXmlHandler::DoCreateResource() {
  // Uses the instance passed to the load call, if there is one, else a new button. Hiding comes
  // before Create, so that a hidden button never appears on the screen.
  XRC_MAKE_INSTANCE(button, ywButton)
  if (GetBool("hidden", 0)) button->Hide();
  // The button's own creation, with no icon and no spacing.
  button->Create(m_parentAsWindow, GetID(), GetPosition(), GetSize(), ResIcon(), GetText("label"), 0, GetStyle(),
                 GetName());
  SetupWindow(button);
  // A missing parameter leaves the colour as it was, so one set earlier on an existing button
  // survives.
  if (HasParam("hover")) button->SetHoverColour(GetColour("hover"));
  if (HasParam("selected")) button->SetSelectedColour(GetColour("selected"));
  return button;
}

// ----- ywStaticTextXmlHandler -----

ywStaticTextXmlHandler::ywStaticTextXmlHandler() = default;

bool ywStaticTextXmlHandler::CanHandle(wxXmlNode* node) { return IsOfClass(node, "ywStaticText"); }

wxObject* ywStaticTextXmlHandler::DoCreateResource() {
  XRC_MAKE_INSTANCE(text, ywStaticText)
  if (GetBool("hidden", 0)) text->Hide();
  text->Create(m_parentAsWindow, GetID(), GetText("label"), GetPosition(), GetSize(), GetStyle(), GetName());
  // Must follow Create, which copies the parent's colours: the node's bg and fg then replace them.
  SetupWindow(text);
  return text;
}

// ----- ywTextCtrlXmlHandler -----

ywTextCtrlXmlHandler::ywTextCtrlXmlHandler() = default;

bool ywTextCtrlXmlHandler::CanHandle(wxXmlNode* node) { return IsOfClass(node, "ywTextCtrl"); }

wxObject* ywTextCtrlXmlHandler::DoCreateResource() {
  XRC_MAKE_INSTANCE(field, ywTextCtrl)
  if (GetBool("hidden", 0)) field->Hide();
  field->Create(m_parentAsWindow, GetID(), GetText("value"), GetPosition(), GetSize(), GetStyle(), GetName());
  // The colours reach the panel only; BeginEdit hands them on to the editor when it opens.
  SetupWindow(field);
  return field;
}

// ----- registration -----

void AddXmlHandlers(wxXmlResource& resource) {
  // The resource takes ownership of the handlers.
  resource.AddHandler(new ywButtonXmlHandler);
  resource.AddHandler(new ywStaticTextXmlHandler);
  resource.AddHandler(new ywTextCtrlXmlHandler);
}

bool LoadXmlTemplates(wxXmlResource& resource) {
  wxStringInputStream in(wxString::FromUTF8(kTemplates));
  auto* doc = new wxXmlDocument;
  if (!doc->Load(in)) {
    delete doc;
    return false;
  }
  // LoadDocument takes over the document, so it is deleted here only when parsing fails. The name
  // merely identifies it within the resource; no such file is opened.
  return resource.LoadDocument(doc, "yw_templates.xrc");
}

}  // namespace yoreva::ui
