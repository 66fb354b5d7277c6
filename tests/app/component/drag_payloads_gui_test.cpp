/*
 * Checks that the panel payload carries an eight-byte token which leads back to the panel, first
 * in the sender and then in a second payload filled from the sender's bytes.
 */
#include "app/component/StageDataObjects.h"

#include "support/WxTestApp.h"

#include <gtest/gtest.h>
#include <wx/panel.h>

#include <string>

namespace yoreva::app {
namespace {

using yoreva::testing::TestFrame;

TEST(EffectPanelPayload, CarriesATokenOfThePanelWithoutOwningIt) {
  TestFrame frame;
  auto* panel = new wxPanel(frame.get());
  VisualEffectParamsPanelDataObject payload;
  payload.SetPanel(panel);
  ASSERT_EQ(payload.GetSize(), 8u);
  EXPECT_EQ(payload.GetPanel(), panel);
  EXPECT_EQ(FindDragObject<wxWindow>(ReadDragToken(payload)).use_count(), 0) << "the toolkit owns the panel";

  // A receiver's copy: the token alone is taken; other sizes find nothing.
  VisualEffectParamsPanelDataObject received;
  received.SetData(payload.GetSize(), payload.GetData());
  EXPECT_EQ(received.GetPanel(), panel);
  for (const std::size_t size : {4u, 16u}) {
    std::string bytes(size, '\0');
    // At most the eight token bytes are copied: size 4 holds a cut-off token, size 16 a whole one
    // followed by zeros, and both must give null.
    std::memcpy(&bytes[0], payload.GetData(), std::min<std::size_t>(size, 8));
    received.SetData(bytes.size(), bytes.data());
    EXPECT_EQ(received.GetPanel(), nullptr) << size;
  }
}

}  // namespace
}  // namespace yoreva::app
