// The scene, loop, timeline and visual-effect commands as rows of the command table, and the
// factories that have nothing to build.
#include "app/creator/SceneCommands.h"
#include "app/creator/TimelineCommands.h"
#include "app/creator/VisualEffectCommands.h"
#include "core/model/VisualEffect.h"
#include "tests/app/creator/CommandTable.h"

#include <gtest/gtest.h>

#include <variant>

namespace yoreva::app {
namespace {

using testing::CommandRow;
using testing::CommandSong;
using testing::CommandTable;
using Cue = std::shared_ptr<core::Timeline::Q>;
using CueList = core::Timeline::CueList;
using EffectList = core::Scene::EffectList;
using SceneList = core::Model::SceneList;

// Gives a row's command back as its concrete type, so that a check can read fields such as before
// or after that the command keeps for undo.
template <class Command>
Command& As(ICommand& command) {
  auto* typed = dynamic_cast<Command*>(&command);
  EXPECT_NE(typed, nullptr);
  return *typed;
}

// What a selection change sets; the empty value when it sets nothing.
template <class Value>
Value Shown(const SelectionChange& change) {
  // A change that leaves or clears the selection fails here, so rows expecting one of those
  // compare the mode themselves.
  EXPECT_EQ(change.mode, SelectionChange::kSet);
  const auto* value = std::get_if<Value>(&change.value);
  return value ? *value : Value();
}

// Returns a copy taken under the model's lock. The checks compare it after the lock is gone, and
// the scenes in it are still the same objects, so comparing lists compares identity and order.
SceneList Scenes(CommandSong& song) {
  std::lock_guard<std::recursive_mutex> lock(song.model->mutex);
  return song.model->scenes;
}

// Copies the list under the timeline's lock. The cues are shared pointers, so a copy taken before
// a change can later prove that the same cues came back.
CueList Cues(CommandSong& song) {
  core::ItemLock lock(*song.model->timeline);
  return song.model->timeline->cues;
}

// A shared lock is enough for reading the effect chain; WithEffects takes the unique one to
// replace it.
EffectList Effects(CommandSong& song) {
  boost::shared_lock<core::Scene::Mutex> lock(song.scene->mutex);
  return song.scene->visual_effects;
}

// The loop data is copied out under the loop's lock, so callers can read beats, bars and tempo
// without holding it.
core::Loop::LoopData LoopData(const std::shared_ptr<core::Scene>& scene) {
  core::ItemLock lock(*scene->loop);
  return scene->loop->loop_data;
}

// The key is read through the lock object, which key_event takes as an argument.
core::KeyEvent KeyOf(const Cue& cue) {
  core::ItemLock lock(*cue);
  return cue->key_event(lock);
}

// The timeline a, b, c, d: scene "one" played by a, c and d, scene "two" by b, which repeats
// three times and jumps in on key 'K'.
void WithCues(CommandSong& song) {
  // The list is built in the order a, b, c, d, so index 1 is the only cue of scene "two". Many
  // expectations below rely on these positions.
  CueList cues;
  for (const auto& scene : {song.scene, song.second, song.scene, song.scene})
    cues.push_back(core::Timeline::Q::create(song.model->timeline, scene));
  core::ItemLock lock(*song.model->timeline);
  // Only b gets a repeat count and a key of its own. The others keep their starting values, which
  // the rows that record nothing depend on.
  cues[1]->repeat = 3;
  cues[1]->set_key_event(lock, core::KeyEvent{'K', core::KeyEvent::Ctrl});
  song.model->timeline->set_cues(lock, cues);
  // Cleared last, so that a row finding the model modified knows the command did it and not this
  // setup.
  song.model->modified = false;
}

// Two effects in scene "one": e1 with the bytes 1, 2 and e2.
void WithEffects(CommandSong& song) {
  EffectList effects;
  // The effects start as {1, 2} and {7, 2}. Each effect's lock ends with its pass through the
  // loop, before the scene's lock is taken.
  for (std::uint8_t first : {1, 7}) {
    auto effect = core::VisualEffect::make(song.model);
    std::lock_guard<std::recursive_mutex> lock(effect->mutex);
    effect->set_params({first, 2});
    effects.push_back(effect);
  }
  boost::unique_lock<core::Scene::Mutex> lock(song.scene->mutex);
  song.scene->visual_effects = effects;
  // The setup must not count as a change made by the command.
  song.model->modified = false;
}

// Takes the row by value and adds its setup. The setup has to run before the row's make function,
// since many of those index cues that exist only after WithCues.
CommandRow Prepared(CommandRow row, std::function<void(CommandSong&)> prepare) {
  row.prepare = std::move(prepare);
  return row;
}

// Commands on the scene list report the scene kind with no scene in it, and no model. Effect
// commands use the same kind but name their scene.
void ExpectSceneListCommand(ICommand& command) {
  EXPECT_EQ(command.GetContext().kind, CommandContext::kScene);
  EXPECT_EQ(command.GetContext().scene, nullptr);
  EXPECT_EQ(command.GetModel(), nullptr);
}

// ----- scenes and loops -----

std::vector<CommandRow> SceneRows() {
  // A row gives a name, a function that makes the command, whether the command changes anything,
  // and then the checks. Rows that record nothing pass false and need no checks. The functions get
  // the song as an argument, so a row holds no objects of its own.
  return {
      Prepared({"SceneAddedAfterTheCurrentSceneTakesItsLoopData",
                [](CommandSong& song) { return MakeSceneAddCommand(song.model, song.scene, song.scene); }, true,
                [](CommandSong& song, ICommand& command) {
                  const auto added = As<SceneAddCommand>(command).scene;
                  // The third argument of the factory was the first scene, so the new one goes
                  // between the two.
                  EXPECT_EQ(Scenes(song), (SceneList{song.scene, added, song.second}));
                  // Two scenes exist, so the new number is 2 + 1 = 3.
                  EXPECT_EQ(added->name(), L"Scene   3");
                  // The values 3, 2 and 90 come from the loop data that the setup gave the current
                  // scene, not from the defaults of 4, 4 and 120.
                  const core::Loop::LoopData data = LoopData(added);
                  EXPECT_EQ(data.beats, 3);
                  EXPECT_EQ(data.bars, 2);
                  EXPECT_EQ(data.tempo, 90.0f);
                  ExpectSceneListCommand(command);
                  EXPECT_EQ(Shown<std::shared_ptr<core::Scene>>(command.GetRedoSelection()), added);
                  // Undo takes the added scene away and leaves the selection alone instead of
                  // choosing another scene.
                  EXPECT_EQ(command.GetUndoSelection().mode, SelectionChange::kLeave);
                },
                [](CommandSong& song, ICommand&) { EXPECT_EQ(Scenes(song), (SceneList{song.scene, song.second})); }},
               [](CommandSong& song) {
                 core::ItemLock lock(*song.scene->loop);
                 // The fields are given in the order beats, bars, tempo.
                 song.scene->loop->set_loop_data(lock, {3, 2, 90.0f});
               }),
      {"SceneAddedWithoutCurrentSceneGoesToTheEndWithFourBarsOfFour",
       [](CommandSong& song) { return MakeSceneAddCommand(song.model, nullptr, nullptr); }, true,
       [](CommandSong& song, ICommand& command) {
         const auto added = As<SceneAddCommand>(command).scene;
         // With no current scene there is neither a position nor loop data to take over, so the
         // end of the list and the defaults are used.
         EXPECT_EQ(Scenes(song), (SceneList{song.scene, song.second, added}));
         const core::Loop::LoopData data = LoopData(added);
         EXPECT_EQ(data.beats, 4);
         EXPECT_EQ(data.bars, 4);
         EXPECT_EQ(data.tempo, 120.0f);
       }},
      {"SceneDuplicatedGoesRightAfterItsSource",
       [](CommandSong& song) { return MakeSceneDuplicateCommand(song.model, song.scene); }, true,
       [](CommandSong& song, ICommand& command) {
         // Duplicating yields the same command type as adding; only the scene it carries is made
         // differently.
         const auto copy = As<SceneAddCommand>(command).scene;
         EXPECT_EQ(Scenes(song), (SceneList{song.scene, copy, song.second}));
         // The copy has an id of its own but keeps the name, so a name does not identify a scene.
         EXPECT_NE(copy->id(), song.scene->id());
         EXPECT_EQ(copy->name(), song.scene->name());
         boost::shared_lock<core::Scene::Mutex> lock(copy->mutex);
         // Stops the row before icons()[0] is read from a list that may be empty.
         ASSERT_EQ(copy->icons().size(), 3u);
         // The icons are copied and not shared; otherwise an edit in one scene would show in the
         // other.
         EXPECT_NE(copy->icons()[0], song.picture_icon);
         EXPECT_EQ(copy->blocks().size(), 2u);
       }},
      Prepared({"SceneRemovedTakesItsCuesAndUndoBringsBothBackInOrder",
                [](CommandSong& song) { return MakeSceneRemoveCommand(song.model, song.scene); }, true,
                [](CommandSong& song, ICommand& command) {
                  // Scene "one" is played by a, c and d, so all three go with it and only b is
                  // left.
                  EXPECT_EQ(Scenes(song), SceneList{song.second});
                  ASSERT_EQ(Cues(song).size(), 1u);
                  EXPECT_EQ(Cues(song)[0]->scene, song.second);
                  const auto& remove = As<SceneRemoveCommand>(command);
                  // Both lists are filled when the removal touches the timeline. The next row
                  // checks that both stay empty when it does not.
                  EXPECT_TRUE(remove.before_cues && remove.after_cues);
                  ExpectSceneListCommand(command);
                  EXPECT_EQ(command.GetRedoSelection().mode, SelectionChange::kLeave);
                  // Undo selects the scene it brought back, while redo leaves the selection as it
                  // is.
                  EXPECT_EQ(Shown<std::shared_ptr<core::Scene>>(command.GetUndoSelection()), song.scene);
                },
                [](CommandSong& song, ICommand& command) {
                  EXPECT_EQ(Scenes(song), (SceneList{song.scene, song.second}));
                  // This compares cue pointers, so undo must put back the same cue objects in the
                  // same order, not equal copies.
                  EXPECT_EQ(Cues(song), *As<SceneRemoveCommand>(command).before_cues);
                }},
               WithCues),
      Prepared({"SceneRemovedThatNoCuePlaysLeavesTheTimeline",
                [](CommandSong& song) { return MakeSceneRemoveCommand(song.model, song.second); }, true,
                [](CommandSong& song, ICommand& command) {
                  const auto& remove = As<SceneRemoveCommand>(command);
                  EXPECT_FALSE(remove.before_cues || remove.after_cues);
                  // The list is saved for the two later checks, so that it can be compared after
                  // each further step. Entries in keep carry no type, which is why those checks
                  // cast back to CueList, and back() relies on nothing being pushed in between.
                  song.keep.push_back(std::make_shared<CueList>(Cues(song)));
                },
                [](CommandSong& song, ICommand&) {
                  EXPECT_EQ(Cues(song), *std::static_pointer_cast<CueList>(song.keep.back()));
                },
                [](CommandSong& song, ICommand&) {
                  EXPECT_EQ(Cues(song), *std::static_pointer_cast<CueList>(song.keep.back()));
                }},
               [](CommandSong& song) {
                 WithCues(song);
                 // Only scene "one" is played.
                 CueList cues = Cues(song);
                 // Index 1 is b, the only cue that plays scene "two". Without it, removing that
                 // scene finds nothing to take from the timeline.
                 cues.erase(cues.begin() + 1);
                 // Cues() takes and releases its own lock above; this one covers only the write.
                 core::ItemLock lock(*song.model->timeline);
                 song.model->timeline->set_cues(lock, cues);
               }),

      {"LoopGivenASoundTakesItsNameAndUndoClearsBoth",
       [](CommandSong& song) { return MakeLoopSoundCommand(song.scene, song.Entry(song.Wav("groove.wav"))); }, true,
       [](CommandSong& song, ICommand& command) {
         // A loop command reports the scene as its model, with the item kind, unlike the commands
         // on the scene list.
         EXPECT_EQ(command.GetModel(), song.scene);
         EXPECT_EQ(command.GetContext().kind, CommandContext::kItem);
         core::ItemLock lock(*song.scene->loop);
         // The name is the file name with its extension.
         EXPECT_EQ(song.scene->loop->name(lock), L"groove.wav");
         EXPECT_TRUE(song.scene->loop->sound(lock));
       },
       [](CommandSong& song, ICommand&) {
         core::ItemLock lock(*song.scene->loop);
         EXPECT_FALSE(song.scene->loop->sound(lock));
       }},
      Prepared({"LoopClearedLosesNameAndSoundAndUndoGivesTheSameSoundBack",
                [](CommandSong& song) {
                  {
                    // The inner block releases the loop's lock before the factory is called.
                    core::ItemLock lock(*song.scene->loop);
                    // Keeping the sound itself does two things: it gives undo something to be
                    // compared with, and it keeps the object alive, so a newly loaded sound could
                    // not appear at the same address and pass.
                    song.keep.push_back(song.scene->loop->sound(lock));
                  }
                  return MakeLoopClearCommand(song.scene);
                },
                true,
                [](CommandSong& song, ICommand&) {
                  core::ItemLock lock(*song.scene->loop);
                  // Clearing leaves an empty name, not the old name without a sound.
                  EXPECT_EQ(song.scene->loop->name(lock), L"");
                  EXPECT_FALSE(song.scene->loop->sound(lock));
                },
                [](CommandSong& song, ICommand&) {
                  core::ItemLock lock(*song.scene->loop);
                  EXPECT_EQ(song.scene->loop->name(lock), L"groove.wav");
                  // Casting to const void compares addresses: reloading the same file would give
                  // the right name but fail here.
                  EXPECT_EQ(std::static_pointer_cast<const void>(song.scene->loop->sound(lock)), song.keep.back());
                }},
               [](CommandSong& song) {
                 core::ItemLock lock(*song.scene->loop);
                 // Gives the loop a sound and a name directly, so that the clear command has both
                 // to remove.
                 song.scene->loop->set_sound_entry(lock, core::load_sound_entry(song.model, song.Entry(song.Wav("groove.wav"))));
               }),
      {"LoopDataChanged", [](CommandSong& song) { return MakeLoopDataCommand(song.scene, {3, 8, 140.0f}); }, true,
       [](CommandSong& song, ICommand& command) {
         EXPECT_EQ(command.GetModel(), song.scene);
         EXPECT_EQ(command.GetContext().kind, CommandContext::kItem);
         // Of {3, 8, 140}, the second value is the number of bars.
         EXPECT_EQ(LoopData(song.scene).bars, 8);
       }},
      {"LoopDataEnteredAgainRecordsNothing",
       [](CommandSong& song) { return MakeLoopDataCommand(song.scene, LoopData(song.scene)); }, false},
  };
}

// ----- the timeline -----

std::vector<CommandRow> TimelineRows() {
  struct AddCase {
    const char* name;
    int before;  // index of the cue to insert before; -1 none, 4 a cue that is not listed
    int at;      // where the new cue lands
  };
  std::vector<CommandRow> rows;
  // WithCues gives four cues, so an append lands at index 4. Inserting before index 1 puts the new
  // cue at 1 and moves b to 2.
  for (const AddCase& c : {AddCase{"SceneDroppedOnACueGoesBeforeIt", 1, 1},
                           AddCase{"SceneDroppedOnNoCueIsAppended", -1, 4},
                           AddCase{"SceneDroppedOnACueNotListedIsAppended", 4, 4}}) {
    // The lambdas capture c by copy because they run long after this loop and its temporary cases
    // are gone.
    rows.push_back(Prepared(
        {c.name,
         [c](CommandSong& song) {
           const CueList cues = Cues(song);
           // Chooses between no cue, a listed cue and a new one. The new cue belongs to the same
           // timeline but was never put in its list, so the factory gets a valid pointer with no
           // position to insert at.
           const Cue before = c.before < 0   ? Cue()
                              : c.before < 4 ? cues[std::size_t(c.before)]
                                             : core::Timeline::Q::create(song.model->timeline, song.scene);
           return CreateTimelineAddCommand(song.model->timeline, song.second, before);
         },
         true,
         [c](CommandSong& song, ICommand& command) {
           const CueList cues = Cues(song);
           // Must hold before indexing: two of the cases read index 4.
           ASSERT_EQ(cues.size(), 5u);
           const Cue added = cues[std::size_t(c.at)];
           EXPECT_EQ(added->scene, song.second);
           EXPECT_EQ(As<TimelineAddCommand>(command).selection.first, added);
           // WithCues cleared this flag, so the command set it.
           EXPECT_TRUE(song.model->modified);
           EXPECT_EQ(command.GetContext().kind, CommandContext::kTimeline);
           EXPECT_EQ(Shown<TimelineSelection>(command.GetRedoSelection()), TimelineSelection::FromQ(added));
           // After undo the added cue is no longer in the list, so the selection is cleared
           // instead of being left on it.
           EXPECT_EQ(command.GetUndoSelection().mode, SelectionChange::kClear);
         },
         [](CommandSong& song, ICommand& command) {
           // The command keeps the full earlier list, and undo must restore exactly that, cue for
           // cue.
           EXPECT_EQ(Cues(song), As<TimelineAddCommand>(command).before);
         }},
        WithCues));
  }
  std::vector<CommandRow> more = {
      Prepared({"CuesRemovedComeBackInPlaceAndSelected",
                [](CommandSong& song) {
                  const CueList cues = Cues(song);
                  // The cues are passed as d, a, against timeline order, so that the checks can
                  // tell the two orders apart.
                  return std::make_shared<TimelineRemoveCommand>(song.model->timeline, CueList{cues[3], cues[0]});
                },
                true,
                [](CommandSong& song, ICommand& command) {
                  const CueList& before = As<TimelineRemoveCommand>(command).before;
                  // With a and d gone, b and c remain in their old order.
                  EXPECT_EQ(Cues(song), (CueList{before[1], before[2]}));
                  EXPECT_EQ(command.GetContext().kind, CommandContext::kTimeline);
                  EXPECT_EQ(command.GetRedoSelection().mode, SelectionChange::kClear);
                  // The selection keeps the order given to the command, d then a, although the
                  // cues return to their timeline places.
                  EXPECT_EQ(Shown<TimelineSelection>(command.GetUndoSelection()).items,
                            (CueList{before[3], before[0]}));
                }},
               WithCues),
      Prepared({"CueRemovedThatIsNotListedRecordsNothing",
                [](CommandSong& song) {
                  // The cue is valid but not in the list, so removing it leaves the list as it was
                  // and there is nothing to undo.
                  return std::make_shared<TimelineRemoveCommand>(
                      song.model->timeline, CueList{core::Timeline::Q::create(song.model->timeline, song.scene)});
                },
                false},
               WithCues),
      Prepared({"CuesReorderedAndShownBothWays",
                [](CommandSong& song) {
                  const CueList cues = Cues(song);
                  auto moved = std::make_shared<TimelineSequenceCommand>(song.model->timeline,
                                                                         TimelineSelection::FromQ(cues[0]));
                  // This command does not work out the lists itself: the caller fills before and
                  // after. Here a moves to the end, giving b, c, d, a.
                  moved->before = cues;
                  moved->after = {cues[1], cues[2], cues[3], cues[0]};
                  return moved;
                },
                true,
                [](CommandSong& song, ICommand& command) {
                  const auto& moved = As<TimelineSequenceCommand>(command);
                  EXPECT_EQ(Cues(song), moved.after);
                  // The moved cue exists in both orders, so redo and undo show the same selection.
                  EXPECT_EQ(Shown<TimelineSelection>(command.GetRedoSelection()), moved.selection);
                  EXPECT_EQ(Shown<TimelineSelection>(command.GetUndoSelection()), moved.selection);
                },
                [](CommandSong& song, ICommand& command) {
                  EXPECT_EQ(Cues(song), As<TimelineSequenceCommand>(command).before);
                }},
               WithCues),
      Prepared({"CuesPutBackInPlaceRecordNothing",
                [](CommandSong& song) {
                  auto same = std::make_shared<TimelineSequenceCommand>(song.model->timeline, TimelineSelection());
                  // Equal lists mean no change, even though a command was made.
                  same->before = same->after = Cues(song);
                  return same;
                },
                false},
               WithCues),
      Prepared({"CuesOrderedWithoutATimelineRecordNothing",
                [](CommandSong& song) {
                  auto unbound = std::make_shared<TimelineSequenceCommand>(nullptr, TimelineSelection());
                  // The list differs from the empty before, so it is the missing timeline that
                  // keeps the command from recording, not two equal lists.
                  unbound->after = {Cues(song)[0]};
                  return unbound;
                },
                false},
               WithCues),
      Prepared({"CuesPastedAreNewCopiesOfSceneAndRepeatWithoutTriggers",
                [](CommandSong& song) {
                  const CueList cues = Cues(song);
                  // Pastes b and c before a. The result is the two copies followed by a, b, c, d,
                  // six cues in all.
                  return CreateTimelineSequenceCommand(song.model->timeline, {cues[1], cues[2]}, cues[0]);
                },
                true,
                [](CommandSong& song, ICommand& command) {
                  const CueList& before = As<TimelineAddCommand>(command).before;
                  const CueList now = Cues(song);
                  ASSERT_EQ(now.size(), 6u);
                  // The four original cues are still there, the same objects in the same order,
                  // pushed two places on.
                  EXPECT_EQ((CueList{now[2], now[3], now[4], now[5]}), before);
                  // Comparing with b itself proves that the paste made a new cue; the scene and
                  // the count of 3 are then shown to be carried over.
                  EXPECT_NE(now[0], before[1]);
                  EXPECT_EQ(now[0]->scene, song.second);
                  EXPECT_EQ(now[0]->repeat, 3);
                  // The source b has Ctrl+K. The copy has an empty key, so that one key press does
                  // not stand for two cues.
                  EXPECT_EQ(KeyOf(now[0]), core::KeyEvent{});
                  EXPECT_EQ(now[1]->scene, song.scene);
                  EXPECT_EQ(Shown<TimelineSelection>(command.GetRedoSelection()).items, (CueList{now[0], now[1]}));
                }},
               WithCues),
  };
  // The rows are moved one at a time behind the three add rows, so that the function returns a
  // single list.
  for (auto& row : more) rows.push_back(std::move(row));

  // One cue's repeat count, key and MIDI trigger; each is shown as the cue alone both ways.
  const auto shows_first_cue = [](CommandSong& song, ICommand& command) {
    // Reads the list again after the command, since these commands change a cue in place and a is
    // still the first one.
    const Cue first = Cues(song)[0];
    EXPECT_EQ(command.GetContext().kind, CommandContext::kTimeline);
    EXPECT_EQ(Shown<TimelineSelection>(command.GetRedoSelection()), TimelineSelection::FromQ(first));
    EXPECT_EQ(Shown<TimelineSelection>(command.GetUndoSelection()), TimelineSelection::FromQ(first));
  };
  // The make function gets cues a and b: a has starting values, b has a count of 3 and Ctrl+K. A
  // case that changes nothing leaves check empty.
  struct CueCase {
    const char* name;
    std::function<std::shared_ptr<ICommand>(const Cue& first, const Cue& second)> make;
    bool changes;
    std::function<void(const Cue& first)> check;
  };
  // The cases that record nothing show the starting values of a: a count of 1, an empty key and no
  // MIDI trigger, written as 0. The case using Ctrl+K takes b, which already has that key from
  // WithCues.
  const CueCase cue_cases[] = {
      {"CueRepeatsFourTimes", [](const Cue& a, const Cue&) { return CreateQRepeatCommand(a, 4); }, true,
       [](const Cue& a) { EXPECT_EQ(a->repeat, 4); }},
      {"CueRepeatsEndlessly", [](const Cue& a, const Cue&) { return CreateQRepeatCommand(a, -1); }, true,
       [](const Cue& a) { EXPECT_EQ(a->repeat, -1); }},
      {"CueGivenTheRepeatItHasRecordsNothing", [](const Cue& a, const Cue&) { return CreateQRepeatCommand(a, 1); },
       false, {}},
      {"CueKeyAssigned",
       [](const Cue& a, const Cue&) { return CreateQKeyEventCommand(a, {'X', core::KeyEvent::Shift}); }, true,
       [](const Cue& a) { EXPECT_EQ(KeyOf(a), (core::KeyEvent{'X', core::KeyEvent::Shift})); }},
      {"CueKeyItHasRecordsNothing",
       [](const Cue&, const Cue& b) { return CreateQKeyEventCommand(b, {'K', core::KeyEvent::Ctrl}); }, false, {}},
      {"CueKeyClearedThatWasEmptyRecordsNothing",
       [](const Cue& a, const Cue&) { return CreateQKeyEventCommand(a, {}); }, false, {}},
      {"CueMidiAssignedFromTheLowSixteenBits",
       [](const Cue& a, const Cue&) { return CreateQMidiEventCommand(a, 0x7F903C); }, true,
       [](const Cue& a) {
         core::ItemLock lock(*a);
         // Only the low sixteen bits are stored: 0x7F903C loses its top byte 0x7F and becomes
         // 0x903C.
         EXPECT_EQ(a->midi_event(lock), 0x903C);
       }},
      {"CueMidiLearnt", [](const Cue& a, const Cue&) { return MakeQMidiEventCommand(a, 0xB007); }, true,
       [](const Cue& a) {
         core::ItemLock lock(*a);
         // This value already fits in sixteen bits, so it is stored unchanged.
         EXPECT_EQ(a->midi_event(lock), 0xB007);
       }},
      {"CueMidiClearedThatWasEmptyRecordsNothing",
       [](const Cue& a, const Cue&) { return CreateQMidiEventCommand(a, 0); }, false, {}},
  };
  for (const CueCase& c : cue_cases) {
    // As above, c is copied into each lambda, because cue_cases is a local array and the rows
    // outlive it.
    rows.push_back(Prepared({c.name,
                             [c](CommandSong& song) {
                               const CueList cues = Cues(song);
                               return c.make(cues[0], cues[1]);
                             },
                             c.changes,
                             [c, shows_first_cue](CommandSong& song, ICommand& command) {
                               // Calling an empty std::function throws, so a case without a check
                               // has to return before that call.
                               if (!c.changes) return;
                               shows_first_cue(song, command);
                               // The cases that make a change act on a, so the first cue is the
                               // one to look at.
                               c.check(Cues(song)[0]);
                             }},
                            WithCues));
  }
  return rows;
}

// ----- visual effects -----

std::vector<CommandRow> EffectRows() {
  // Shared by the effect rows that change something: the context names the scene that holds the
  // chain, and no model is reported.
  const auto in_scene = [](CommandSong& song, ICommand& command) {
    EXPECT_EQ(command.GetContext().kind, CommandContext::kScene);
    EXPECT_EQ(command.GetContext().scene, song.scene);
    EXPECT_EQ(command.GetModel(), nullptr);
  };
  std::vector<CommandRow> rows = {
      {"EffectRemovedComesBackAsTheSameObjectInPlaceAndSelected",
       [](CommandSong& song) { return CreateVisualEffectRemoveCommand(song.scene, Effects(song)[0]); }, true,
       [in_scene](CommandSong& song, ICommand& command) {
         in_scene(song, command);
         const auto& remove = As<VisualEffectRemoveCommand>(command);
         // Removing the first effect leaves only e2, which was at index 1 of the earlier list.
         EXPECT_EQ(Effects(song), EffectList{remove.before[1]});
         EXPECT_EQ(command.GetRedoSelection().mode, SelectionChange::kLeave);
         // Undo selects the effect it brought back; redo leaves the selection alone.
         EXPECT_EQ(Shown<std::shared_ptr<core::VisualEffect>>(command.GetUndoSelection()), remove.effect);
       },
       [](CommandSong& song, ICommand& command) {
         const auto& remove = As<VisualEffectRemoveCommand>(command);
         EXPECT_EQ(Effects(song), remove.before);
         // Pointer equality shows that the removed effect itself returned, with its parameters, at
         // its old place.
         EXPECT_EQ(Effects(song)[0], remove.effect);
       }},
      {"EffectRemovedThatIsNotInTheChainRecordsNothing",
       [](CommandSong& song) {
         // The effect belongs to the model but was never added to the scene's chain, so the
         // command is made and then finds nothing to remove.
         return CreateVisualEffectRemoveCommand(song.scene, core::VisualEffect::make(song.model));
       },
       false},
      {"EffectsReordered",
       [](CommandSong& song) {
         auto command = std::make_shared<VisualEffectsCommand>(song.scene);
         // As with the timeline order, the caller fills both lists; here the two effects change
         // places.
         command->before = Effects(song);
         command->after = {command->before[1], command->before[0]};
         return command;
       },
       true,
       [in_scene](CommandSong& song, ICommand& command) {
         in_scene(song, command);
         EXPECT_EQ(Effects(song), As<VisualEffectsCommand>(command).after);
         // Reordering selects nothing either way, while switching or changing one effect selects
         // that effect.
         EXPECT_EQ(command.GetRedoSelection().mode, SelectionChange::kLeave);
         EXPECT_EQ(command.GetUndoSelection().mode, SelectionChange::kLeave);
       }},
      {"EffectsPutBackInTheSameOrderRecordNothing",
       [](CommandSong& song) {
         auto command = std::make_shared<VisualEffectsCommand>(song.scene);
         // Both lists hold the same pointers in the same order, so there is no change to record.
         command->before = command->after = Effects(song);
         return command;
       },
       false},
      {"EffectSwitchedOffAndUndoSwitchesOnlyWhatDiffers",
       [](CommandSong& song) { return CreateVisualEffectOnCommand(song.scene, Effects(song)[0], false); }, true,
       [in_scene](CommandSong& song, ICommand& command) {
         in_scene(song, command);
         const auto effect = Effects(song)[0];
         EXPECT_FALSE(effect->on);
         // The effect stays in the chain throughout, so it can be selected after redo and after
         // undo.
         EXPECT_EQ(Shown<std::shared_ptr<core::VisualEffect>>(command.GetRedoSelection()), effect);
         EXPECT_EQ(Shown<std::shared_ptr<core::VisualEffect>>(command.GetUndoSelection()), effect);
       },
       [](CommandSong& song, ICommand& command) {
         const auto effect = Effects(song)[0];
         EXPECT_TRUE(effect->on);
         // Undone again while already on, the effect is not switched.
         int switched = 0;
         // The scoped connection ends with this block, so the signal cannot reach the local
         // counter after it is gone.
         boost::signals2::scoped_connection counting = effect->on_signal.connect([&](bool) { ++switched; });
         // A second Undo in a row is made on purpose: the command has to compare with the effect's
         // present state before switching.
         command.Undo();
         EXPECT_EQ(switched, 0);
       }},
      {"EffectSwitchedToTheStateItHasRecordsNothing",
       [](CommandSong& song) { return CreateVisualEffectOnCommand(song.scene, Effects(song)[0], true); }, false},
      {"EffectSliderGestureRecordsTheWholeVector",
       [](CommandSong& song) {
         const auto effect = Effects(song)[0];
         // The command is built before the parameters move, because it needs the values from the
         // start of the gesture, {1, 2}, as its old ones.
         auto command = std::make_shared<VisualEffectParamCommand>(song.scene, effect);
         std::lock_guard<std::recursive_mutex> lock(effect->mutex);
         // Two settings stand for a slider passing 90 on its way to 99. Only the end value may be
         // recorded.
         effect->set_params({1, 90});
         effect->set_params({1, 99});
         return command;
       },
       true,
       [in_scene](CommandSong& song, ICommand& command) {
         in_scene(song, command);
         const auto& param = As<VisualEffectParamCommand>(command);
         // Both vectors are complete: the first byte is included although only the second one
         // changed.
         EXPECT_EQ(param.old_params, (std::vector<std::uint8_t>{1, 2}));
         EXPECT_EQ(param.new_params, (std::vector<std::uint8_t>{1, 99}));
         EXPECT_EQ(Shown<std::shared_ptr<core::VisualEffect>>(command.GetRedoSelection()), param.effect);
         EXPECT_EQ(Shown<std::shared_ptr<core::VisualEffect>>(command.GetUndoSelection()), param.effect);
       },
       [](CommandSong& song, ICommand&) { EXPECT_EQ(Effects(song)[0]->params, (std::vector<std::uint8_t>{1, 2})); }},
      {"EffectSliderGestureEndingWhereItBeganRecordsNothing",
       [](CommandSong& song) {
         const auto effect = Effects(song)[0];
         auto command = std::make_shared<VisualEffectParamCommand>(song.scene, effect);
         std::lock_guard<std::recursive_mutex> lock(effect->mutex);
         // The value goes from 2 to 50 and back to 2. Start and end are equal, so the detour
         // leaves nothing to undo.
         effect->set_params({1, 50});
         effect->set_params({1, 2});
         return command;
       },
       false},
  };
  // Every effect row needs the same two effects, so the setup is set here once instead of wrapping
  // each row in Prepared.
  for (auto& row : rows) row.prepare = WithEffects;
  return rows;
}

// Joins the three groups into the one list the table runs over. A new group has to be added here,
// or its rows never run.
std::vector<CommandRow> AllRows() {
  std::vector<CommandRow> rows = SceneRows();
  for (auto* more : {TimelineRows, EffectRows})
    for (auto& row : more()) rows.push_back(std::move(row));
  return rows;
}

// The rows are built when the tests are registered, before any song exists, so they may hold only
// plain values and functions, never objects of a song.
INSTANTIATE_TEST_SUITE_P(ScenesTimelineEffects, CommandTable, ::testing::ValuesIn(AllRows()),
                         testing::CommandRowName);

// The name of a new scene: the scene count + 1 unless a scene has that name already.
TEST(SceneCommandNames, ANewSceneTakesTheFirstFreeNumberFromTheSceneCountOn) {
  struct Case {
    std::vector<std::wstring> names;
    std::wstring expected;
  };
  // Counting starts at the number of scenes plus one and goes up. Three scenes, one of them called
  // 4, give 5, since 4 is taken. One scene called 2 gives 3: the free number 1 is not used, as the
  // search starts at 2. No scenes give 1.
  const Case cases[] = {
      {{L"Scene   1", L"Scene   2", L"Scene   3"}, L"Scene   4"},
      {{L"a", L"b", L"Scene   4"}, L"Scene   5"},
      {{L"Scene   2"}, L"Scene   3"},
      {{}, L"Scene   1"},
  };
  for (const Case& c : cases) {
    auto model = core::Model::create(nullptr);
    for (const auto& name : c.names) core::Model::add_new_scene(model, nullptr, name);
    // The command is never executed here, so the name must already be chosen when it is built.
    const auto command = MakeSceneAddCommand(model, nullptr, nullptr);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->scene->name(), c.expected);
  }
}

TEST(SceneCommands, WithoutATimelineARemovedSceneTakesNoCuesAndComesBack) {
  CommandSong song;
  // Taken away before the command is made, so both making it and running it have to cope with a
  // null timeline.
  song.model->timeline = nullptr;
  const auto remove = MakeSceneRemoveCommand(song.model, song.scene);
  ASSERT_TRUE(remove->Execute());
  EXPECT_EQ(Scenes(song), SceneList{song.second});
  // With no timeline there are no cue lists to keep, and undo must not expect any.
  EXPECT_FALSE(remove->before_cues || remove->after_cues);
  remove->Undo();
  EXPECT_EQ(Scenes(song), (SceneList{song.scene, song.second}));
  // Redo after undo has to reach the same state as the first Execute.
  remove->Redo();
  EXPECT_EQ(Scenes(song), SceneList{song.second});
}

TEST(SceneTimelineEffectFactories, BuildNothingWithoutWhatTheyChange) {
  CommandSong song;
  // The cue and the effect are valid objects that are not in any list, so a refusal below comes
  // from the one argument that is missing or unusable.
  const auto cue = core::Timeline::Q::create(song.model->timeline, song.scene);
  const auto effect = core::VisualEffect::make(song.model);
  EXPECT_EQ(MakeSceneAddCommand(nullptr, song.scene, song.scene), nullptr);
  EXPECT_EQ(MakeSceneDuplicateCommand(song.model, nullptr), nullptr);
  EXPECT_EQ(MakeSceneDuplicateCommand(nullptr, song.scene), nullptr);
  // Removing a scene and the plain loop command always give an object back in these calls, so the
  // refusal shows only when Execute returns false. Callers of those factories cannot rely on a
  // null check alone.
  EXPECT_FALSE(MakeSceneRemoveCommand(song.model, nullptr)->Execute());
  EXPECT_FALSE(MakeSceneRemoveCommand(nullptr, song.scene)->Execute());
  EXPECT_FALSE(MakeLoopCommand(nullptr)->Execute());
  EXPECT_EQ(MakeLoopSoundCommand(nullptr, song.Entry(song.Wav("a.wav"))), nullptr);
  EXPECT_EQ(MakeLoopClearCommand(nullptr), nullptr);
  EXPECT_EQ(MakeLoopDataCommand(nullptr, {4, 4, 120.0f}), nullptr);
  EXPECT_EQ(CreateTimelineAddCommand(song.model->timeline, nullptr, cue), nullptr);
  EXPECT_EQ(CreateTimelineAddCommand(nullptr, song.scene, cue), nullptr);
  // An empty list of cues to paste is refused just like a missing timeline.
  EXPECT_EQ(CreateTimelineSequenceCommand(song.model->timeline, {}, cue), nullptr);
  EXPECT_EQ(CreateTimelineSequenceCommand(nullptr, {cue}, cue), nullptr);
  // A count of 0 is not accepted, while -1 is, as the rows above show.
  EXPECT_EQ(CreateQRepeatCommand(cue, 0), nullptr);
  EXPECT_EQ(CreateQRepeatCommand(nullptr, 2), nullptr);
  EXPECT_EQ(CreateQKeyEventCommand(nullptr, {'A', 0}), nullptr);
  EXPECT_EQ(CreateQMidiEventCommand(nullptr, 0x903C), nullptr);
  EXPECT_EQ(CreateVisualEffectRemoveCommand(nullptr, effect), nullptr);
  EXPECT_EQ(CreateVisualEffectRemoveCommand(song.scene, nullptr), nullptr);
  EXPECT_EQ(CreateVisualEffectOnCommand(nullptr, effect, false), nullptr);
  EXPECT_EQ(CreateVisualEffectOnCommand(song.scene, nullptr, false), nullptr);
  // A cue whose count is 0 already takes no new count.
  cue->repeat = 0;
  // The command is made, and 2 differs from 0, yet Execute returns false: here the cue's present
  // count decides and not the new one.
  EXPECT_FALSE(CreateQRepeatCommand(cue, 2)->Execute());
}

}  // namespace
}  // namespace yoreva::app
