#pragma once
// Result<T>: a value or an Error, shaped like std::expected (which g++ 12 only offers in
// C++23 mode). Functions that can fail return one; nothing in the core throws for an
// expected failure such as a missing file or a damaged tag.

#include <string>
#include <utility>
#include <variant>

namespace tsm {

struct Error {
    // errno-style code when the failure came from the operating system, 0 otherwise.
    int code = 0;
    // A sentence for the user: what failed, on which file, and why.
    std::string description;
    // Set once the failure has been shown to the user, so a later step does not show it again.
    bool reported = false;
};

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_v(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : m_v(std::in_place_index<1>, std::move(error)) {}

    // No conversion to bool on purpose: Result<bool> would read ambiguously in an if.
    bool ok() const { return m_v.index() == 0; }

    T& value() & { return std::get<0>(m_v); }
    const T& value() const& { return std::get<0>(m_v); }
    T&& value() && { return std::get<0>(std::move(m_v)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Error& error() const { return std::get<1>(m_v); }
    Error& error() { return std::get<1>(m_v); }

private:
    std::variant<T, Error> m_v;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)), m_ok(false) {}

    bool ok() const { return m_ok; }
    const Error& error() const { return m_error; }
    Error& error() { return m_error; }

private:
    Error m_error;
    bool m_ok = true;
};

}  // namespace tsm
