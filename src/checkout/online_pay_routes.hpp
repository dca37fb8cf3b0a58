#pragma once
// Terminal check-in at the payment gateway, and the server's online payment watcher.
#include <chrono>
#include <memory>

#include "http/routes.hpp"

namespace spa::checkout {

class OnlinePayWatcher;

// POST /terminal/check-in: registers a payment terminal at the gateway (the deployment's
// [Gateway] CheckinBaseURI) and answers its serial number and signing key.
void RegisterOnlinePayRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env);

// The process's watcher of online payment orders: jobs on the timed task registry, results
// published on the MQTT broker, the orders it follows kept in the deployment's
// [Gateway] PendingOrdersFile (default "vop-pending.json" in the working directory). Made on
// first use.
std::shared_ptr<OnlinePayWatcher> ServerOnlinePayWatcher(const http::ServerEnv& env);

// At start-up: the watcher follows again the orders and refunds it was following when the
// server stopped.
void ResumeOnlinePayments(const http::ServerEnv& env);

// Deploy.ini [Gateway] WatchHours: how old an order may grow while the watcher follows it
// without a final answer (a positive number, fractions allowed; default 24). Checked at start.
Result<std::chrono::milliseconds> OnlinePayWatchLimit(const app::Settings& settings);

}  // namespace spa::checkout
