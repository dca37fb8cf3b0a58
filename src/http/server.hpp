#pragma once
// The HTTP listener. A request's header is read on the network threads and routed there: the
// route and the token are checked before any body is read, and answers that need no handler
// (OPTIONS, not found, a refused token) are given right there. A request that reaches a
// handler has its body read (within the route's limit) and is handed to the worker pool; the
// reply is written back on the connection's strand.
#include <memory>

#include "core/result.hpp"
#include "http/limits.hpp"
#include "http/router.hpp"

namespace boost::asio {
class io_context;
}

namespace spa::http {

class Server {
 public:
  Server(boost::asio::io_context& io, std::shared_ptr<const Router> router, HttpLimits limits = {});
  ~Server();
  // Listens on all interfaces; port 0 picks a free one.
  Result<void> Listen(int port);
  int port() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace spa::http
