#pragma once
// The prior queue's endpoints: proposals, the next-technician board, reordering and pausing
// of waiting clocks, technicians for a goods and a technician's started reservations.
#include <memory>

#include "http/routes.hpp"

namespace spa::queue {

void RegisterPriorQueueRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env);

}  // namespace spa::queue
