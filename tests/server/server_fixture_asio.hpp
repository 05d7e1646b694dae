#pragma once
// The fixtures of server_fixture.hpp with what reaching into the server loop
// takes: the loop's own declaration (whose state `query` and `eventually`
// read) and Asio, for the tests that also open sockets of their own.

#include "server/asio.hpp"
#include "server/tasks.hpp"
#include "server_fixture.hpp"

namespace corvane::serve::testing {

using tcp = asio::ip::tcp;
namespace websocket = beast::websocket;

}  // namespace corvane::serve::testing
