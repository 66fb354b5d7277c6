#pragma once
// The creator's image and sound source models: the library lists that start-up loads and saves
// back. For now their lists are empty.
#include <boost/thread/lockable_adapter.hpp>
#include <boost/thread/strict_lock.hpp>

#include <mutex>

namespace yoreva::app {

class SourceListModel : public boost::basic_lockable_adapter<std::recursive_mutex> {
 public:
  using Proof = boost::strict_lock<SourceListModel>;
  virtual ~SourceListModel() = default;

  // Each runs with the model locked.
  void LoadList(const Proof&) {}
  void SaveList(const Proof&) {}
};

class ImageSourceModel : public SourceListModel {};
class SoundSourceModel : public SourceListModel {};

}  // namespace yoreva::app
