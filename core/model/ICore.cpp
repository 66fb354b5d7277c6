/*
 * Gives the calling thread's kernel id, as gettid() reports it.
 */
#include "core/model/ICore.h"

#include <unistd.h>

namespace yoreva::core {

std::uint32_t ICore::current_thread_id() { return static_cast<std::uint32_t>(::gettid()); }

}  // namespace yoreva::core
