#pragma once
// Voice commands from terminals: display reminders and room announcements.
#include <memory>

#include "http/routes.hpp"

namespace spa::voice {

void RegisterVoiceRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env);

}  // namespace spa::voice
