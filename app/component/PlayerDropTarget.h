#pragma once
// The stage's drop target. While a drag passes over the stage it marks in the session's UI layer
// what the drop would change (an icon, a block, a cell, or the whole stage), and on the drop it
// turns the payload into an undoable edit, selects what changed and wakes the engine:
//
//   files from the file manager (the first one counts): a picture becomes an icon (or the
//     picture of the icon or block under it), a sound goes to the icon or cell under it, an icon
//     or block file adds its item (a block file dropped on a block gives it its look), an effect
//     file joins the scene's effect chain;
//   an image of the image library: as a picture, icon or block file;
//   a sound of the sound library, a MIDI message of the MIDI palette: the icon or cell under it;
//   a control-change range of the MIDI palette: the block under it gets one cell per value;
//   a cell of the stage's own block: moves within its block;
//   an effect of the effect palette: joins the scene's effect chain.
//
// The decision is made by DragOver and Drop from the payload's format and bytes and the window
// point; the toolkit's callbacks only fetch the payload and call them. GUI thread, inside the
// toolkit's drag loop.
#include "app/component/Player.h"
#include "app/component/StageDataObjects.h"

#include <wx/dnd.h>

#include <string>

namespace yoreva::core {
class Block;
class Scene;
class UILayer;
}  // namespace yoreva::core

namespace yoreva::app {

class Player::DropTarget : public wxDropTarget {
 public:
  explicit DropTarget(Player* stage);
  ~DropTarget() override;

  wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult suggested) override;
  void OnLeave() override;
  wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult suggested) override;

  // What a drag carrying `payload` under `format` at the window point would do: the hint is set
  // and the answer is wxDragCopy or wxDragNone.
  wxDragResult DragOver(const wxDataFormat& format, const std::string& payload, const wxPoint& at);
  // The drop of that payload there. `suggested` is answered for a format the stage does not
  // take.
  wxDragResult Drop(const wxDataFormat& format, const std::string& payload, const wxPoint& at,
                    wxDragResult suggested);

 private:
  struct Context;

  // The engine, session, scene and UI layer of the stage; false when one is missing.
  bool Fetch(Context& context) const;
  // Puts the payload into the data object of its format; false for a format not taken here.
  bool Load(const wxDataFormat& format, const std::string& payload);
  // The payload that the toolkit handed to the composite.
  std::string Received(wxDataFormat& format);

  bool HintItemAt(const Context& c, const cv::Point2f& p, bool for_image);
  bool HintBlockOfElementAt(const Context& c, const cv::Point2f& p);
  bool HintBlockAt(const Context& c, const cv::Point2f& p);
  bool HintWholeStage(const Context& c);
  // The hint of an entry by its file kind (image, icon file, block file, effect file, sound).
  wxDragResult HintEntry(const Context& c, const std::wstring& path, const cv::Point2f& p, bool effects_and_sounds);

  wxDragResult DropImage(const Context& c, const core::ResourceEntry& entry, const cv::Point2f& p);
  bool DropBlockFile(const Context& c, const core::ResourceEntry& entry, const cv::Point2f& p);
  wxDragResult DropSound(const Context& c, const core::ResourceEntry& entry, const cv::Point2f& p);
  wxDragResult DropMidi(const Context& c, const core::MidiMessage& message, const cv::Point2f& p);
  bool AddVisualEffect(const Context& c, const core::ResourceEntry& entry);
  // The drop of an entry by its file kind; `effects_and_sounds` for files of the file manager.
  wxDragResult DropEntry(const Context& c, const core::ResourceEntry& entry, const cv::Point2f& p,
                         bool effects_and_sounds);
  void MoveElement(const Context& c, const BlockElementDragData& dragged, const cv::Point2f& p);

  Player* stage_;
  wxDataObjectComposite* composite_;
  wxFileDataObject* files_;
  ImageSourceDataObject* images_;
  SoundSourceDataObject* sounds_;
  MidiSourceDataObject* midi_;
  MidiSourceDataCCBlockObject* control_changes_;
  BlockElementDataObject* elements_;
  VisualEffectDataObject* effects_;
};

}  // namespace yoreva::app
