#pragma once
// A drop target of the program that gets its data from the test instead of a running drag.
#include "app/component/SharedPtrDataObject.h"

#include <string>

namespace yoreva::testing {

template <class Target>
class FedDropTarget : public Target {
 public:
  using Target::Target;

  void Feed(const char* format, const void* bytes, std::size_t size) {
    format_ = wxDataFormat(format);
    bytes_.assign(static_cast<const char*>(bytes), size);
  }
  // What a drop of the payload hands over: its bytes.
  template <class T>
  void Feed(const char* format, const app::SharedPtrDataObject<T>& payload) {
    Feed(format, payload.GetData(), payload.GetSize());
  }
  bool GetData() override { return this->GetDataObject()->SetData(format_, bytes_.size(), bytes_.data()); }

 private:
  wxDataFormat format_;
  std::string bytes_;
};

}  // namespace yoreva::testing
