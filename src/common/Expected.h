#pragma once

#include "common/Error.h"

#include <tl/expected.hpp>

#include <string>
#include <utility>

namespace qs {

// What a read gives back: its result, or the text of what went wrong
// instead, in one value, so that no result travels through a parameter. A
// read whose error says more than a text names its own error type
// (eds::Fault). tl::expected stands in for C++23's std::expected.
template <class T, class E = std::string> using Expected = tl::expected<T, E>;

// The error side of an Expected: `return failure("Cannot ...");`.
template <class E> tl::unexpected<E> failure(E error)
{
    return tl::make_unexpected(std::move(error));
}

// The error of a read as an action's ErrorText: empty when it succeeded.
template <class T> ErrorText errorOf(const Expected<T>& result)
{
    if (result)
        return std::nullopt;
    return result.error();
}

} // namespace qs
