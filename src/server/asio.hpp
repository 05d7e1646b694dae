#pragma once
// The one way into Boost.Asio and Boost.Beast for the server's sources. Boost 1.74's
// asio/awaitable.hpp uses std::exchange without including <utility>, which
// g++ 12 in C++20 mode does not bring in by itself, so it comes first here.
// Source files, the internal server/tasks.hpp and the tests include this header;
// the public headers of src/server never do and hold no Asio type.

#include <utility>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace corvane::serve {
namespace asio = boost::asio;
namespace beast = boost::beast;
}  // namespace corvane::serve
