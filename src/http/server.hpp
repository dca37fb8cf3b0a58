#pragma once
// The HTTP listener. Requests are read on the network threads and handed to the worker
// pool, which runs the router; the reply is written back on the connection's strand.
#include <memory>

#include "core/result.hpp"
#include "http/router.hpp"

namespace boost::asio {
class io_context;
}

namespace spa::http {

class Server {
 public:
  Server(boost::asio::io_context& io, std::shared_ptr<const Router> router);
  ~Server();
  // Listens on all interfaces; port 0 picks a free one.
  Result<void> Listen(int port);
  int port() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace spa::http
