/*
 * Keeps a share of the engine for as long as the handler lives.
 */
#include "app/YorevaUIHandler.h"

#include "core/engine/Core.h"

namespace yoreva::app {

YorevaUIHandler::YorevaUIHandler(std::shared_ptr<core::Core> engine) : core(std::move(engine)) {}

YorevaUIHandler::~YorevaUIHandler() = default;

}  // namespace yoreva::app
