#pragma once

#include <asio/awaitable.hpp>

namespace lintova::runtime {

// A unit of asynchronous work on a stream's runtime.
template <class T = void>
using Task = asio::awaitable<T>;

}  // namespace lintova::runtime
