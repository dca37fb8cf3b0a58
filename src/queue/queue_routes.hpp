#pragma once
#include <memory>

#include "http/routes.hpp"

namespace spa::queue {
// The queue parameter endpoints and the daily arrangement set-ups.
void RegisterQueueParameterRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env);
}  // namespace spa::queue

namespace spa::queue {
// The queue view, state operations, leave records and staff lookups.
void RegisterWorkerQueueRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env);
}  // namespace spa::queue

namespace spa::queue {
// The statistics and log reports and the queue snapshots.
void RegisterQueueReportRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env);
}  // namespace spa::queue
