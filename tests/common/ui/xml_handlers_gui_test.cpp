#include "common/ui/ywButton.h"
#include "common/ui/ywStaticText.h"
#include "common/ui/ywTextCtrl.h"
#include "common/ui/ywXmlHandlers.h"

#include "support/WxTestApp.h"

#include <gtest/gtest.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>

namespace yoreva::ui {
namespace {

using yoreva::testing::TestFrame;

// One resource object per test with the own handlers, the templates and `extra` objects.
class XmlHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resource.InitAllHandlers();
    AddXmlHandlers(resource);
    ASSERT_TRUE(LoadXmlTemplates(resource));
  }
  void load(const char* objects) {
    const wxString text = wxString("<?xml version=\"1.0\"?><resource xmlns=\"http://www.wxwidgets.org/wxxrc\" version=\"2.5.3.0\">") +
                          objects + "</resource>";
    wxStringInputStream in(text);
    auto* doc = new wxXmlDocument;
    ASSERT_TRUE(doc->Load(in));
    ASSERT_TRUE(resource.LoadDocument(doc, "test.xrc"));
  }

  TestFrame frame;
  wxXmlResource resource{wxXRC_NO_SUBCLASSING};
};

TEST_F(XmlHandlerTest, ButtonTemplateFillsAnExistingButton) {
  frame->SetBackgroundColour(wxColour(1, 2, 3));
  auto* button = new ywButton;
  ASSERT_TRUE(resource.LoadObject(button, frame.get(), "button_template", "ywButton"));
  EXPECT_EQ(button->GetParent(), frame.get());
  EXPECT_EQ(button->hoverColour(), wxColour("#939399"));
  EXPECT_EQ(button->selectedColour(), wxColour("#27B3EE"));
  EXPECT_FALSE(button->normalColour().IsOk());
  EXPECT_FALSE(button->selectedHoverColour().IsOk());
  EXPECT_EQ(button->GetBackgroundColour(), wxColour("#19191A"));
  EXPECT_EQ(button->GetForegroundColour(), wxColour("#FFFFFF"));
  EXPECT_EQ(button->alignment(), 0x900);
  EXPECT_TRUE(button->icon().empty());
  EXPECT_EQ(button->spacing(), 0);
  EXPECT_EQ(button->GetName(), "button_template");
}

TEST_F(XmlHandlerTest, OtherTemplates) {
  auto* field = new ywTextCtrl;
  ASSERT_TRUE(resource.LoadObject(field, frame.get(), "text_ctrl_template", "ywTextCtrl"));
  EXPECT_EQ(field->GetBackgroundColour(), wxColour("#19191A"));
  EXPECT_EQ(field->alignment(), 0x900);
  ASSERT_NE(field->editor(), nullptr);
  EXPECT_FALSE(field->editor()->IsShown());

  auto* text = new ywStaticText;
  ASSERT_TRUE(resource.LoadObject(text, frame.get(), "static_text_template", "ywStaticText"));
  EXPECT_EQ(text->GetBackgroundColour(), wxColour("#313133"));
  EXPECT_EQ(text->alignment(), 0x900);
  EXPECT_TRUE(text->HasFlag(wxBORDER_NONE));

  auto* choice = new ywStaticText;
  ASSERT_TRUE(resource.LoadObject(choice, frame.get(), "choice_template", "ywStaticText"));
  EXPECT_EQ(choice->GetBackgroundColour(), wxColour("#19191A"));
}

TEST_F(XmlHandlerTest, ObjectsFromALayout) {
  frame->SetBackgroundColour(wxColour(7, 8, 9));
  load(R"(<object class="wxPanel" name="panel">
      <object class="ywButton" name="plain"><label>Go</label><size>60,20</size></object>
      <object class="ywButton" name="hidden"><hidden>1</hidden></object>
      <object class="ywStaticText" name="corner"><label>x</label><style>wxALIGN_RIGHT|wxALIGN_BOTTOM</style></object>
      <object class="ywTextCtrl" name="value"><value>42</value><style>wxALIGN_RIGHT|wxALIGN_BOTTOM</style></object>
      <object class="ywButton" name="aligned"><style>wxALIGN_RIGHT|wxALIGN_BOTTOM</style></object>
    </object>)");
  wxPanel* panel = resource.LoadPanel(frame.get(), "panel");
  ASSERT_NE(panel, nullptr);

  auto* plain = dynamic_cast<ywButton*>(panel->FindWindow("plain"));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->GetLabel(), "Go");
  EXPECT_EQ(plain->GetSize(), wxSize(60, 20));
  EXPECT_FALSE(plain->hoverColour().IsOk());
  EXPECT_EQ(plain->GetHoverColour(), plain->GetBackgroundColour());
  EXPECT_TRUE(plain->IsShown());

  auto* hidden = panel->FindWindow("hidden");
  ASSERT_NE(hidden, nullptr);
  EXPECT_FALSE(hidden->IsShown());
  hidden->Show();
  EXPECT_TRUE(hidden->IsShown());

  auto* corner = dynamic_cast<ywStaticText*>(panel->FindWindow("corner"));
  ASSERT_NE(corner, nullptr);
  EXPECT_EQ(corner->alignment(), 0x600);
  EXPECT_EQ(corner->GetLabel(), "x");
  auto* value = dynamic_cast<ywTextCtrl*>(panel->FindWindow("value"));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->alignment(), 0x600);
  EXPECT_EQ(value->text(), "42");
  auto* aligned = dynamic_cast<ywButton*>(panel->FindWindow("aligned"));
  ASSERT_NE(aligned, nullptr);
  EXPECT_EQ(aligned->alignment(), 0x600);
  EXPECT_FALSE(aligned->HasFlag(0x600));  // the alignment bits are not window styles
}

}  // namespace
}  // namespace yoreva::ui
