#pragma once
// Accept loops pause on errors that the next attempt would hit again at once (no descriptors,
// no memory): retrying at once would spin a network thread at full speed until a descriptor
// frees up.
#include <boost/asio/error.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>

namespace spa::mqtt {

inline constexpr auto kAcceptBackoff = std::chrono::milliseconds(50);

inline bool AcceptShouldPause(const boost::system::error_code& ec) {
  namespace errc = boost::system::errc;
  return ec == boost::asio::error::no_descriptors || ec == errc::too_many_files_open_in_system ||
         ec == errc::too_many_files_open || ec == boost::asio::error::no_buffer_space ||
         ec == boost::asio::error::no_memory;
}

}  // namespace spa::mqtt
